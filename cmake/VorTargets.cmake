# Every folder of the core is one static library made of its .cpp files, with its
# *_test.cpp files built into one test program beside it. Globbing keeps the folders
# independent: adding a file never means editing a list elsewhere. DEPS are the
# libraries whose headers the folder's headers include; PRIVATE_DEPS those only
# its .cpp files include (scripts/check-layers keeps the folders one way).
#
# A folder's testing/ subfolder holds the headers its tests (and those of higher
# folders, and the benchmarks) share; they are no part of the library. They form
# the target <name>_testing, which links the library and TESTING_DEPS.
function(vor_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TESTING_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/testing)
    add_library(${name}_testing INTERFACE)
    target_link_libraries(${name}_testing INTERFACE ${name} ${ARG_TESTING_DEPS})
  endif()
endfunction()

function(vor_tests name)
  if(NOT VOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    set(library ${name})
    if(TARGET ${name}_testing)
      set(library ${name}_testing)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${library} ${ARG_DEPS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE VOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "VOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# Sources whose channel loops run in vector registers: no floating-point trap
# is watched, so a choice between two computed values needs no branch, and
# GCC's dynamic cost model lets -O2 weigh the checks of bounds and overlaps as
# -O3 does; NO_MATH_ERRNO for sources whose loops take sqrt or log (nothing
# reads errno). No computed value changes.
function(vor_channel_loops)
  cmake_parse_arguments(ARG "NO_MATH_ERRNO" "" "" ${ARGN})
  set(options -fno-trapping-math)
  if(ARG_NO_MATH_ERRNO)
    list(PREPEND options -fno-math-errno)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND options -fvect-cost-model=dynamic)
  endif()
  set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
