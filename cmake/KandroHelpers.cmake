# Shared compile settings and the two helpers every folder uses:
#   kandro_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#   kandro_test(<target> SOURCES ... [DEPS ...] [LABELS ...])

add_library(kandro_build_flags INTERFACE)
target_compile_options(kandro_build_flags INTERFACE -Wall -Wextra -Wpedantic)
target_include_directories(kandro_build_flags INTERFACE ${PROJECT_SOURCE_DIR})

if(KANDRO_SANITIZE STREQUAL "address")
  target_compile_options(kandro_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kandro_build_flags INTERFACE -fsanitize=address,undefined)
elseif(KANDRO_SANITIZE STREQUAL "thread")
  target_compile_options(kandro_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kandro_build_flags INTERFACE -fsanitize=thread)
elseif(NOT KANDRO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KANDRO_SANITIZE must be empty, 'address' or 'thread'")
endif()

function(kandro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC kandro_build_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

include(GoogleTest)

function(kandro_test name)
  if(KANDRO_LIBRARY_ONLY)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kandro_build_flags ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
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
  target_link_libraries(${name} PRIVATE kandro_build_flags ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
