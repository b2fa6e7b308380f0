# Shared compile settings and the two helpers every folder uses:
#   kandro_library(<target> [STATIC] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   kandro_test(<target> SOURCES ... [DEPS ...] [LABELS ...] [TEST_PREFIX ...])

add_library(kandro_build_flags INTERFACE)
target_compile_options(kandro_build_flags INTERFACE -Wall -Wextra -Wpedantic)

# Include roots. Code includes by path from the project root ("sdk/...",
# "internal/..."). The SDK, the codecs, tests and tools get the root itself.
# The utilities (internal/) and the app get roots staged in the build tree
# that hold only what they may include, and pass them on to whoever links
# them: the utilities see internal/; the app sees internal/, app/ and, of the
# SDK, only sdk/mobile/kandro.h. So an app target compiles no other SDK header
# unless it links an SDK library itself (only the client wrapper does,
# privately, and its tests).
add_library(kandro_include_root INTERFACE)
target_include_directories(kandro_include_root INTERFACE ${PROJECT_SOURCE_DIR})
set(KANDRO_STAGED_ROOTS ${PROJECT_BINARY_DIR}/include_roots)
file(MAKE_DIRECTORY ${KANDRO_STAGED_ROOTS}/utility ${KANDRO_STAGED_ROOTS}/app/sdk/mobile)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/internal ${KANDRO_STAGED_ROOTS}/utility/internal SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/internal ${KANDRO_STAGED_ROOTS}/app/internal SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/app ${KANDRO_STAGED_ROOTS}/app/app SYMBOLIC)
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/sdk/mobile/kandro.h
     ${KANDRO_STAGED_ROOTS}/app/sdk/mobile/kandro.h SYMBOLIC)
add_library(kandro_utility_include_root INTERFACE)
target_include_directories(kandro_utility_include_root INTERFACE ${KANDRO_STAGED_ROOTS}/utility)
add_library(kandro_app_include_root INTERFACE)
target_include_directories(kandro_app_include_root INTERFACE ${KANDRO_STAGED_ROOTS}/app)

# The include root for a target defined in the current folder.
function(kandro_folder_include_root out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^app(/|$)")
    set(${out} kandro_app_include_root PARENT_SCOPE)
  elseif(folder MATCHES "^internal(/|$)")
    set(${out} kandro_utility_include_root PARENT_SCOPE)
  else()
    set(${out} kandro_include_root PARENT_SCOPE)
  endif()
endfunction()

# Boost 1.74's Asio recognises C++20 coroutines under clang only with libc++;
# with libstdc++ (Debian's default) they are there all the same, so clang
# builds (the fuzz targets) say so.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_definitions(kandro_build_flags INTERFACE
    BOOST_ASIO_HAS_CO_AWAIT=1 BOOST_ASIO_HAS_STD_COROUTINE=1)
endif()

if(KANDRO_SANITIZE STREQUAL "address")
  target_compile_options(kandro_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kandro_build_flags INTERFACE -fsanitize=address,undefined)
  # Every program (not the libraries) carries the build's sanitizer settings.
  target_sources(kandro_build_flags INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${PROJECT_SOURCE_DIR}/testing/sanitizer/asan_options.cpp>)
elseif(KANDRO_SANITIZE STREQUAL "thread")
  target_compile_options(kandro_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kandro_build_flags INTERFACE -fsanitize=thread)
elseif(NOT KANDRO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KANDRO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# A sanitizer tree's tests run with the sanitizer settings of ./test.sh
# however ctest is started (`ctest --test-dir build-asan` too): the tree's
# top folder, and each folder with tests (for a ctest started inside it),
# reads them first (kandro_sanitizer_test_environment).
if(NOT KANDRO_SANITIZE STREQUAL "")
  set(KANDRO_SANITIZER_TEST_ENVIRONMENT ${PROJECT_BINARY_DIR}/sanitizer_test_environment.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/testing/sanitizer/test_environment.cmake.in
                 ${KANDRO_SANITIZER_TEST_ENVIRONMENT} @ONLY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
               ${KANDRO_SANITIZER_TEST_ENVIRONMENT})
endif()

# Makes the current folder's tests read the sanitizer settings before the
# listings of its programs (a folder's files are read in the order they were
# added); nothing outside the sanitizer trees.
function(kandro_sanitizer_test_environment)
  if(NOT KANDRO_SANITIZER_TEST_ENVIRONMENT)
    return()
  endif()
  get_property(read DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT KANDRO_SANITIZER_TEST_ENVIRONMENT IN_LIST read)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${KANDRO_SANITIZER_TEST_ENVIRONMENT})
  endif()
endfunction()

function(kandro_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  kandro_folder_include_root(root)
  # The tree's kind (static, or shared in the sanitizer trees), unless the
  # library asks to stay static.
  set(kind ${KANDRO_LIBRARY_KIND})
  if(ARG_STATIC)
    set(kind STATIC)
  endif()
  add_library(${name} ${kind} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC kandro_build_flags ${root} ${ARG_DEPS}
                        PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# qt_add_qml_module for a library made by kandro_library, with the same
# arguments. A static library's module gets Qt's static plugin, NAMEplugin,
# which the programs link in and import (Q_IMPORT_QML_PLUGIN).
#
# A shared library is its module's plugin itself: Qt would make the plugin a
# module to be loaded from disk, and a static plugin linked in beside the
# shared library would land in every shared library that links it as well
# as in the program, each copy registering the module. So the plugin class
# is compiled into the library as a static plugin (QT_STATICPLUGIN), where
# Q_IMPORT_QML_PLUGIN finds it, and NAMEplugin is a name for the library, so
# that what links the plugin in the static trees links the library here.
#
# Every module depends on Qt Quick: the types of its C++ classes are
# described in terms of Qt Quick's (colours, items), and qmllint reads the
# module's `depends` line to find those descriptions (the engine ignores it).
function(kandro_qml_module target)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "SHARED_LIBRARY")
    qt_add_qml_module(${target} ${ARGN} DEPENDENCIES QtQuick)
    kandro_qml_lint_record(${target})
    return()
  endif()
  qt_add_qml_module(${target} PLUGIN_TARGET ${target} ${ARGN} DEPENDENCIES QtQuick)
  kandro_qml_lint_record(${target})
  target_compile_definitions(${target} PRIVATE QT_STATICPLUGIN)
  add_library(${target}plugin INTERFACE)
  target_link_libraries(${target}plugin INTERFACE ${target})
endfunction()

include(GoogleTest)

# The scheduling weight of slow tests (see kandro_test's SLOW and
# kandro_quick_test): ctest runs tests of higher cost first when it has no
# timings of its own yet, as on a fresh clone.
set(KANDRO_SLOW_TEST_COST 100)

# Sources of the current folder compiled at -O3 in release builds: the
# WebSocket library masks every byte a client sends and unmasks every byte a
# server reads, and its loop is vectorised only there (four times as fast).
# Files with options of their own stay out of the unity batches.
function(kandro_websocket_masking_sources)
  if(CMAKE_BUILD_TYPE MATCHES "Rel")
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O3)
  endif()
endfunction()

# In the ThreadSanitizer build, gives a program the suppression list of the
# libraries we do not build ourselves; tests get it through kandro_test, and
# programs that tests start (the loopback service) call it themselves.
function(kandro_sanitizer_options name)
  if(KANDRO_SANITIZE STREQUAL "thread")
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testing/sanitizer/tsan_options.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/testing/sanitizer/tsan_options.cpp PROPERTIES
      COMPILE_DEFINITIONS "KANDRO_TSAN_SUPPRESSIONS=\"${PROJECT_SOURCE_DIR}/testing/sanitizer/tsan.supp\"")
  endif()
endfunction()

# The SDK client's test programs share one precompiled header: the client's
# and the loopback service's headers, GoogleTest and nlohmann_json were about
# half of each of their compiles. A precompiled header is only valid for
# programs compiled with the same options, so the programs that use it are
# those of the client's folders, all made by kandro_test; they also link
# what the header's own target links, so that they define every macro it was
# made with (GCC ignores it, with a warning, when one is missing).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(KANDRO_TEST_PCH "Precompiled headers for the SDK client's and the app's tests" ON)
else()
  option(KANDRO_TEST_PCH "Precompiled headers for the SDK client's and the app's tests" OFF)
endif()
set(KANDRO_TEST_PCH_DEPS kandro_client kandro_test_service nlohmann_json::nlohmann_json)

function(kandro_test_pch_wanted name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(KANDRO_TEST_PCH AND folder MATCHES "^sdk/(client|mobile)(/|$)")
    set_property(GLOBAL APPEND PROPERTY KANDRO_TEST_PCH_USERS ${name})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/KandroAppTestPch.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/KandroQmlLint.cmake)

# Called once every folder is in: makes the header's target and points the
# programs that asked for it there, and does the same for the app's tests.
function(kandro_test_pch_apply)
  kandro_app_test_pch_apply()
  get_property(users GLOBAL PROPERTY KANDRO_TEST_PCH_USERS)
  if(NOT users)
    return()
  endif()
  foreach(dep IN LISTS KANDRO_TEST_PCH_DEPS)
    if(NOT TARGET ${dep})
      return()
    endif()
  endforeach()
  add_executable(kandro_sdk_test_pch ${PROJECT_SOURCE_DIR}/testing/pch/sdk_test_pch.cpp)
  target_link_libraries(kandro_sdk_test_pch PRIVATE kandro_build_flags kandro_include_root
                        ${KANDRO_TEST_PCH_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(kandro_sdk_test_pch PRIVATE -O1 -g1)
  endif()
  kandro_pch_launcher(kandro_sdk_test_pch)
  kandro_path_free_file_names(kandro_sdk_test_pch)
  target_precompile_headers(kandro_sdk_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp>
    "${PROJECT_SOURCE_DIR}/sdk/client/client.h"
    "${PROJECT_SOURCE_DIR}/testing/service/test_service.h")
  foreach(user IN LISTS users)
    target_link_libraries(${user} PRIVATE ${KANDRO_TEST_PCH_DEPS})
    target_precompile_headers(${user} REUSE_FROM kandro_sdk_test_pch)
    # Say so in the build log if the header could not be used after all.
    target_compile_options(${user} PRIVATE -Winvalid-pch)
  endforeach()
endfunction()

function(kandro_test name)
  if(KANDRO_LIBRARY_ONLY)
    return()
  endif()
  cmake_parse_arguments(ARG "SLOW" "TIMEOUT;TEST_PREFIX;RESOURCE_LOCK" "SOURCES;DEPS;LABELS;ENVIRONMENT"
                        ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kandro_build_flags kandro_include_root ${ARG_DEPS}
                        GTest::gtest GTest::gmock GTest::gtest_main)
  # In the optimised tree the test programs themselves get light optimisation
  # and line tables only: the libraries they test keep -O2 (with whatever debug
  # information the tree asks for), and compiling the tests' templates at -O2 -g was
  # close to half of that tree's build time.
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  kandro_sanitizer_options(${name})
  kandro_path_free_file_names(${name})
  kandro_test_pch_wanted(${name})
  # Empty property values would shift the name/value pairs, so only the ones
  # that are set are passed on.
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  # Tests that need one machine-wide thing (such as the service's default
  # ports) to themselves name it here; ctest runs them one at a time.
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # Programs with cases of tens of seconds (real calls and transfers on the
  # loopback service, long vector sets) say SLOW: ctest starts their cases
  # first, so that they do not end a parallel run alone.
  if(ARG_SLOW)
    list(APPEND props COST ${KANDRO_SLOW_TEST_COST})
  endif()
  # A prefix tells apart the tests of a program built twice from one source.
  set(prefix "")
  if(ARG_TEST_PREFIX)
    set(prefix TEST_PREFIX "${ARG_TEST_PREFIX}")
  endif()
  kandro_sanitizer_test_environment()
  # ctest lists a program's cases before it runs them; a sanitizer build of
  # a large program on a loaded machine takes longer than the 5 s that
  # CMake gives the listing, and the whole run would end in an error.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${prefix}
    PROPERTIES ${props})
endfunction()

function(kandro_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  # Skipped when a folder it needs is not part of this build.
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^kandro_" AND NOT TARGET ${dep})
      return()
    endif()
  endforeach()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kandro_build_flags kandro_include_root ${ARG_DEPS}
                        benchmark::benchmark benchmark::benchmark_main)
endfunction()

# Registers a Qt Quick Test program as one test per tst_*.qml file of its
# test folder (NAME.file, for tst_file.qml), so that ctest runs the files of
# one program side by side. Each file starts the program on its own, with the
# program's setup, and fails alone.
function(kandro_quick_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;DIR" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/qml_tests)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  kandro_sanitizer_test_environment()
  file(GLOB files CONFIGURE_DEPENDS ${ARG_DIR}/tst_*.qml)
  if(NOT files)
    message(FATAL_ERROR "kandro_quick_test(${name}): no tst_*.qml in ${ARG_DIR}")
  endif()
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^tst_" "" stem "${stem}")
    add_test(NAME ${name}.${stem} COMMAND ${name} -input ${file})
    # Each starts a QML engine with the whole app's modules: weigh them above
    # the many short unit cases.
    set_tests_properties(${name}.${stem} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      COST 20 ENVIRONMENT "${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
