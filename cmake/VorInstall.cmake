# Installation: the two programs, the window program's help pages and example
# spectra (found beside the program: bin/../share/vor/help), the desktop entry
# with its AppStream metainfo, the MIME type of bases and the icon, the manual
# pages, the bash completion and the documents. debian/ builds the Debian
# package from these rules; `cpack -G DEB` makes a plainer one.

include(GNUInstallDirs)

set(VOR_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vor)
# The reverse-DNS name of the desktop entry, its metainfo and its MIME package.
set(VOR_APP_ID org.vorpals.Vor)

install(TARGETS vor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VOR_DATA_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/parameters.md
              ${PROJECT_SOURCE_DIR}/docs/series.md ${PROJECT_SOURCE_DIR}/docs/statistics.md
              ${PROJECT_SOURCE_DIR}/docs/python.md ${PROJECT_SOURCE_DIR}/docs/cluster.md
              ${PROJECT_SOURCE_DIR}/docs/cluster_dask.py ${PROJECT_SOURCE_DIR}/docs/cluster_slurm.sh
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages name the folders where the files are installed: the prefix
# is the one of the installation (cmake --install --prefix, a package's /usr),
# known only when it runs, not the one the build was configured with.
set(man_pages vor)
if(VOR_BUILD_GUI)
  list(APPEND man_pages vor-gui)
endif()
# A path the pages name: absolute as configured, or under the installation's prefix.
function(vor_installed_path out relative)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "\${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()
vor_installed_path(man_docdir ${CMAKE_INSTALL_DOCDIR})
vor_installed_path(man_datadir ${VOR_DATA_DIR})
foreach(page ${man_pages})
  install(CODE "
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(DOCDIR \"${man_docdir}\")
    set(HELPDIR \"${man_datadir}/help\")
    set(EXAMPLESDIR \"${man_datadir}/examples\")
    configure_file(\"${PROJECT_SOURCE_DIR}/share/${page}.1\" \"${PROJECT_BINARY_DIR}/man/${page}.1\" @ONLY)")
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Bash completion, written by vor itself from its commands' options.
set(completion ${PROJECT_BINARY_DIR}/vor.bash-completion)
add_custom_command(OUTPUT ${completion} COMMAND vor completion bash --output ${completion} DEPENDS vor VERBATIM)
add_custom_target(vor_completion ALL DEPENDS ${completion})
install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vor)

if(VOR_BUILD_GUI)
  install(TARGETS vor-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${VOR_DATA_DIR}/help)
  install(FILES ${PROJECT_SOURCE_DIR}/share/${VOR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/share/${VOR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/share/${VOR_APP_ID}.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${VOR_APP_ID}.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/share/vor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${VOR_APP_ID}.svg)
endif()

set(CPACK_PACKAGE_NAME vor)
set(CPACK_PACKAGE_VENDOR "The Vor project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fits of positron annihilation lifetime spectra")
set(CPACK_PACKAGE_CONTACT "The Vor maintainers <maintainers@vorpals.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, python3-numpy")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
