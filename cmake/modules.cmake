# One static library per source folder. Sources are the folder's *.cpp;
# files ending in _posix.cpp build only off Windows, _windows.cpp only on it.
function(morva_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
    # Sources replaced on Windows by the system's own APIs (cmake/windows.cmake).
    foreach(f ${MORVA_POSIX_ONLY_SOURCES})
      list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/src/${f})
    endforeach()
  else()
    list(FILTER srcs EXCLUDE REGEX "_windows\\.cpp$")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# morva_module(NAME DEPS <targets...>) builds src/<folder> as morva_NAME.
function(morva_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  morva_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  if(srcs)
    add_library(morva_${name} STATIC ${srcs})
    target_include_directories(morva_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(morva_${name} PUBLIC ${M_DEPS})
  else()
    # A folder with headers only (or not yet written).
    add_library(morva_${name} INTERFACE)
    target_include_directories(morva_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(morva_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# morva_unit_test(NAME DEPS <targets...>) builds tests/unit/<folder> as one
# GoogleTest binary NAME_test and registers its tests with CTest.
function(morva_unit_test name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name}_test ${srcs})
  target_include_directories(${name}_test PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_test PRIVATE ${M_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}_test TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS unit)
  morva_unit_test_binary(${name}_test)
endfunction()

# Names a program that the tests labelled unit run, so that the target
# unit_tests builds it: a tree that runs only those tests builds nothing else.
function(morva_unit_test_binary target)
  set_property(GLOBAL APPEND PROPERTY MORVA_UNIT_TEST_BINARIES ${target})
endfunction()

# The target unit_tests, over every program named by morva_unit_test_binary.
function(morva_unit_tests_target)
  get_property(binaries GLOBAL PROPERTY MORVA_UNIT_TEST_BINARIES)
  add_custom_target(unit_tests)
  if(binaries)
    add_dependencies(unit_tests ${binaries})
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that has a CMakeLists.txt.
macro(morva_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# Adds to target the C++ source that a Python generator of cmake/ writes
# from Debian's data at build time:
#   morva_generated_source(TARGET t GENERATOR script.py OUTPUT file.cpp
#                          ARGS generator arguments... DEPENDS inputs... COMMENT text)
# The generator is called with ARGS and then the output file.
function(morva_generated_source)
  cmake_parse_arguments(gen "" "TARGET;GENERATOR;OUTPUT;COMMENT" "ARGS;DEPENDS" ${ARGN})
  find_program(MORVA_PYTHON3 NAMES python3 REQUIRED)
  set(generator ${PROJECT_SOURCE_DIR}/cmake/${gen_GENERATOR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${gen_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${MORVA_PYTHON3} ${generator} ${gen_ARGS} ${output}
    DEPENDS ${generator} ${gen_DEPENDS}
    COMMENT "${gen_COMMENT}"
    VERBATIM)
  target_sources(${gen_TARGET} PRIVATE ${output})
endfunction()
