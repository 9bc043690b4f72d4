# Build conventions shared by every target of the project.
include_guard(GLOBAL)

option(VELMORA_BUILD_TESTS "Build the tests" ON)
option(VELMORA_BUILD_BENCH "Build the benchmarks" ON)
option(VELMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(VELMORA_THREADED_ONLY "Only the tests labelled threaded (ThreadSanitizer build)" OFF)
set(VELMORA_SANITIZE "" CACHE STRING "Comma-separated sanitizers for every target, e.g. address,undefined or thread")

# Modules (COM deliverables) and the build tree's own device root.
set(VELMORA_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(VELMORA_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(VELMORA_BUILD_ROOT ${CMAKE_BINARY_DIR}/root)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VELMORA_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
file(MAKE_DIRECTORY ${VELMORA_BUILD_ROOT})

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(VELMORA_SANITIZE)
  string(REPLACE "," ";" _san_list "${VELMORA_SANITIZE}")
  set(_san_flags -fsanitize=${VELMORA_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST _san_list)
    # Interfaces cross dlopen'ed modules, whose type info is not merged; vptr checks would misfire.
    list(APPEND _san_flags -fno-sanitize=vptr -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_san_flags})
  add_link_options(-fsanitize=${VELMORA_SANITIZE})
endif()

# A fuzz build instruments every library, module and program for libFuzzer's coverage, not only
# the fuzz targets' own sources: libFuzzer explores only the code it can see. The sanitizer
# runtime that every fuzz build links gives the coverage hooks to what is not a fuzz target.
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Every target sees the source tree as its include root: #include "platform/com/com.h".
include_directories(${PROJECT_SOURCE_DIR})

# velmora_add_subdirectories(dir): add every direct sub-folder of dir that has a CMakeLists.txt
# (and dir itself when it has one).
function(velmora_add_subdirectories dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_child}/CMakeLists.txt)
      add_subdirectory(${dir}/${_child})
    endif()
  endforeach()
endfunction()

# velmora_com_module(Name SOURCES ... [DEPS ...]): a COM deliverable, a shared module named after
# the deliverable ("TAVO_Hub.so") in the build's module folder, registered into the build root.
function(velmora_com_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE VelmoraPlatform ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${VELMORA_MODULE_DIR}
                        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # Every symbol a module uses must be resolved at link time; clang's sanitizer runtimes are only
  # linked into executables, so sanitized clang builds leave those to the program.
  if(NOT (VELMORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY VELMORA_COM_MODULES ${name})
endfunction()

# velmora_widgets(target): a target that defines widgets. Qt's meta-object compiler runs over its
# sources (AUTOMOC), so that a class with Q_OBJECT has signals and slots and qobject_cast (and so
# ui::FindControl<T>) finds it.
function(velmora_widgets target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# velmora_test(name SOURCES ... [DEPS ...] [MODULES ...] [THREADED] [QT]): a GoogleTest executable whose
# cases run as separate CTest tests. MODULES are COM modules the test creates by ProgID (built and
# registered before it runs). THREADED tests also run in the ThreadSanitizer build.
function(velmora_test name)
  cmake_parse_arguments(ARG "THREADED;QT" "TIMEOUT" "SOURCES;DEPS;MODULES;LABELS" ${ARGN})
  if(VELMORA_THREADED_ONLY AND NOT ARG_THREADED)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE VelmoraTestSupport GTest::gtest GTest::gmock ${ARG_DEPS})
  if(ARG_QT)
    velmora_widgets(${name})
  endif()
  if(ARG_MODULES)
    add_dependencies(${name} ${ARG_MODULES} velmora_register_modules)
  endif()
  set(_labels ${ARG_LABELS})
  if(ARG_THREADED)
    list(APPEND _labels threaded)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # gtest_discover_tests (CMake 3.25) splits list-valued properties into separate arguments,
  # which shifts every property after them: give each property a single value.
  set(_props TIMEOUT ${ARG_TIMEOUT}
             ENVIRONMENT QT_QPA_PLATFORM=offscreen
             ENVIRONMENT_MODIFICATION VELMORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR})
  if(_labels)
    # One label naming them all; `ctest -L threaded` matches labels as regular expressions.
    list(JOIN _labels "," _label)
    list(APPEND _props LABELS ${_label})
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
  set_property(GLOBAL APPEND PROPERTY VELMORA_TEST_TARGETS ${name})
endfunction()

# velmora_planted_builds(prefix SOURCE file DEPS ... PLANTS plant=regex ...): a source built once as
# written (test prefix_NONE, which must build) and once with each planted fault (PLANT_<plant>
# defined, test prefix_<plant>), which passes only when the build stops with the error its regular
# expression matches. Not in the ThreadSanitizer build (nothing runs).
function(velmora_planted_builds prefix)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS;PLANTS" ${ARGN})
  if(VELMORA_THREADED_ONLY)
    return()
  endif()
  foreach(plant NONE ${ARG_PLANTS})
    string(FIND "${plant}" "=" equals)
    set(name ${plant})
    set(expected "")
    if(equals GREATER 0)
      string(SUBSTRING "${plant}" 0 ${equals} name)
      math(EXPR after "${equals} + 1")
      string(SUBSTRING "${plant}" ${after} -1 expected)
    endif()
    set(target ${prefix}_${name})
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCE})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_compile_definitions(${target} PRIVATE PLANT_${name})
    add_test(NAME ${target} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${prefix})
    if(expected)
      set_tests_properties(${target} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
    endif()
  endforeach()
endfunction()

# velmora_test_at_ratios(target name): runs a screenshot test program again at device pixel ratios
# 1.5 and 2 (QT_SCALE_FACTOR), as CTest tests name.AtRatio1.5 and name.AtRatio2.
function(velmora_test_at_ratios target name)
  if(NOT TARGET ${target})
    return()
  endif()
  foreach(_ratio 1.5 2)
    add_test(NAME ${name}.AtRatio${_ratio} COMMAND ${target})
    set_tests_properties(${name}.AtRatio${_ratio} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${_ratio}" TIMEOUT 120)
  endforeach()
endfunction()

# velmora_fuzz_target(name SOURCES ... [DEPS ...] [DEFINITIONS ...] CORPUS dir [DICT file]): a libFuzzer
# target (clang build), run with its dictionary of tokens when it has one, and, in every build with
# tests, a replay of its seed corpus as a CTest test.
function(velmora_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT" "SOURCES;DEPS;MODULES;DEFINITIONS" ${ARGN})
  if(VELMORA_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(ARG_MODULES)
      add_dependencies(${name} ${ARG_MODULES} velmora_register_modules)
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_FUZZ_TARGETS ${name})
    set_property(TARGET ${name} PROPERTY VELMORA_CORPUS ${ARG_CORPUS})
    set_property(TARGET ${name} PROPERTY VELMORA_DICT "${ARG_DICT}")
  elseif(VELMORA_BUILD_TESTS AND NOT VELMORA_THREADED_ONLY)
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_compile_definitions(${name}_replay PRIVATE ${ARG_DEFINITIONS})
    target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
    if(ARG_MODULES)
      add_dependencies(${name}_replay ${ARG_MODULES} velmora_register_modules)
    endif()
    add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${ARG_CORPUS})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()

# Registers every COM module into the build root once all of them are built.
function(velmora_finish_registration)
  get_property(_mods GLOBAL PROPERTY VELMORA_COM_MODULES)
  set(_stamp ${CMAKE_BINARY_DIR}/registered.stamp)
  # One run of the tool for all of them: the registry is written once.
  set(_files)
  foreach(_m IN LISTS _mods)
    list(APPEND _files $<TARGET_FILE:${_m}>)
  endforeach()
  set(_cmds COMMAND ${CMAKE_COMMAND} -E env VELMORA_ROOT=${VELMORA_BUILD_ROOT} $<TARGET_FILE:velmora-regsvr> /s ${_files})
  add_custom_command(OUTPUT ${_stamp} ${_cmds}
    COMMAND ${CMAKE_COMMAND} -E touch ${_stamp}
    DEPENDS velmora-regsvr ${_mods}
    COMMENT "Registering COM modules into ${VELMORA_BUILD_ROOT}")
  add_custom_target(velmora_register_modules ALL DEPENDS ${_stamp})

  if(VELMORA_FUZZ)
    get_property(_fuzz GLOBAL PROPERTY VELMORA_FUZZ_TARGETS)
    set(_lines "")
    foreach(_f IN LISTS _fuzz)
      get_property(_corpus TARGET ${_f} PROPERTY VELMORA_CORPUS)
      get_property(_dict TARGET ${_f} PROPERTY VELMORA_DICT)
      string(APPEND _lines "$<TARGET_FILE:${_f}>\t${_corpus}\t${_dict}\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.tsv CONTENT "${_lines}")
    # Only the fuzz targets and what they link (or name as MODULES): not every module of the project.
    add_custom_target(velmora_fuzz_all DEPENDS ${_fuzz})
  endif()
endfunction()

# velmora_add_tree(): add every folder below the current one (at any depth) that has a CMakeLists.txt,
# except those named in the arguments.
function(velmora_add_tree)
  file(GLOB_RECURSE _lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT _lists)
  foreach(_l IN LISTS _lists)
    get_filename_component(_d ${_l} DIRECTORY)
    if(NOT _d IN_LIST ARGN)
      add_subdirectory(${_d})
    endif()
  endforeach()
endfunction()
