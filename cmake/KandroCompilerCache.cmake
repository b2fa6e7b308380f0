# Every compile runs through ccache when it is installed, with the settings
# that let every tree share one cache: a fresh clone (CI builds one at
# another path) or a worktree is served what any other tree compiled. They
# are set here, on the launcher, so that every way of building a tree (the
# scripts, cmake --build, ninja by hand) uses them.
#
# - base_dir: paths inside the source folder are hashed relative to it;
#   hash_dir off: the folder a compile runs in is not hashed either.
# - The tests' precompiled headers: pch_defines and time_macros let ccache
#   cache the compiles that include them at all, and pch_external_checksum
#   hashes the checksum that pch_compile.sh writes beside each header
#   instead of the header, which names the folders it was made in (the
#   headers themselves are compiled without the cache: kandro_pch_launcher).
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(KANDRO_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
      CCACHE_MAXSIZE=20G CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_PCH_EXTSUM=true
      ${CCACHE_PROGRAM})
else()
  set(KANDRO_COMPILER_LAUNCHER "")
endif()
set(CMAKE_C_COMPILER_LAUNCHER ${KANDRO_COMPILER_LAUNCHER})
set(CMAKE_CXX_COMPILER_LAUNCHER ${KANDRO_COMPILER_LAUNCHER})

# The launcher of a target that makes a precompiled header: its .gch compile
# without the cache, and a checksum of it beside it that names no folder.
function(kandro_pch_launcher target)
  set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
    "${PROJECT_SOURCE_DIR}/cmake/pch_compile.sh;${PROJECT_SOURCE_DIR};${PROJECT_BINARY_DIR};${KANDRO_COMPILER_LAUNCHER};--")
endfunction()

# The objects of a target name its sources relative to the repository in
# __FILE__ instead of by the absolute path that a unity batch includes them
# by: GoogleTest writes __FILE__ into every assertion of a test program, and
# the generated protobuf sources into their checks; without this, none of those
# objects compiled in one tree is served to a tree at another path.
function(kandro_path_free_file_names target)
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endfunction()
