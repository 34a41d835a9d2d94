# Installation: the two programs, the window program's help pages and example
# spectra (found beside the program: bin/../share/vor/help), the desktop entry,
# its icon, the manual pages and the documents. `cpack -G DEB` in the build
# folder makes a Debian package of the same.
include(GNUInstallDirs)

set(VOR_DATA_DIR ${CMAKE_INSTALL_DATADIR}/vor)

install(TARGETS vor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${VOR_DATA_DIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/parameters.md
              ${PROJECT_SOURCE_DIR}/docs/series.md ${PROJECT_SOURCE_DIR}/docs/statistics.md
              ${PROJECT_SOURCE_DIR}/docs/python.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages name the folders where this installation puts its files.
set(DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(EXAMPLESDIR ${CMAKE_INSTALL_PREFIX}/${VOR_DATA_DIR}/examples)
set(HELPDIR ${CMAKE_INSTALL_PREFIX}/${VOR_DATA_DIR}/help)
foreach(page vor vor-gui)
  configure_file(${PROJECT_SOURCE_DIR}/share/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/man/vor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(VOR_BUILD_GUI)
  install(TARGETS vor-gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/ DESTINATION ${VOR_DATA_DIR}/help)
  install(FILES ${PROJECT_SOURCE_DIR}/share/vor-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/share/vor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_BINARY_DIR}/man/vor-gui.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME vor)
set(CPACK_PACKAGE_VENDOR "The Vor project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Fits of positron annihilation lifetime spectra")
set(CPACK_PACKAGE_CONTACT "The Vor maintainers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
