# Compiler, linker and sanitizer settings shared by every target.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# The test build: optimised (-O1, as the sanitizers are meant to run), so that the tests run on
# code an optimiser has reshaped and a fault only optimised code shows fails here rather than in
# the build people run; the optimiser under the sanitizers takes most of the compile time, but
# the tests run up to six times faster than unoptimised. No debug information; assertions on.
set(CMAKE_CXX_FLAGS_CI "-O1 -g0")
set(CMAKE_C_FLAGS_CI "-O1 -g0")
# The ThreadSanitizer build runs three suites for about a second: unoptimised, it compiles in two
# thirds of the time and still sees every race those suites reach.
if(MIRVO_TSAN)
  set(CMAKE_CXX_FLAGS_CI "-O0 -g0")
  set(CMAKE_C_FLAGS_CI "-O0 -g0")
endif()

# One compiler cache for every build of the project: ccache's own folder in the user's cache
# (~/.cache/ccache). Paths under the source folder are hashed relative to it, so another clone or
# worktree of the same commit finds what this one compiled.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(MIRVO_CCACHE env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  if(NOT MIRVO_SYNTAX_ONLY)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${MIRVO_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${MIRVO_CCACHE})
  endif()
  # A precompiled header holds the absolute path of its build folder, so with it no object of
  # another clone would come from the cache; and it saves little once the cache has the objects.
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
  # File names in messages relative to the source folder, so objects do not depend on where the
  # clone is either.
  add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

# A tree that only checks that the sources compile, with no code made and nothing linked:
# scripts/test runs one with g++, the release build's compiler, over what the release build
# builds, since the test build itself is made with clang. The cache keeps what it found, so a
# second run checks only what changed.
option(MIRVO_SYNTAX_ONLY "Only parse and instantiate the sources; make no objects" OFF)
if(MIRVO_SYNTAX_ONLY)
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
  list(JOIN MIRVO_CCACHE " " syntax_launcher)
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILE_OBJECT
        "${syntax_launcher} <CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -fsyntax-only <SOURCE> && touch <OBJECT>")
    set(CMAKE_${lang}_LINK_EXECUTABLE "touch <TARGET>")
    set(CMAKE_${lang}_CREATE_SHARED_LIBRARY "touch <TARGET>")
    set(CMAKE_${lang}_CREATE_STATIC_LIBRARY "touch <TARGET>")
    set(CMAKE_${lang}_ARCHIVE_CREATE "touch <TARGET>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "touch <TARGET>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "")
  endforeach()
endif()

find_program(LLD_PROGRAM ld.lld)
if(LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

add_compile_options(
  -Wall -Wextra
  $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>
  -Werror=unused-result -Werror=return-type
  -fno-strict-aliasing)

if(MIRVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(MIRVO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The libFuzzer targets (tests/fuzz) need clang; every library they reach is instrumented for
# the fuzzer's coverage. The test build is one such build, so its fuzz targets cost no build of
# their own.
option(MIRVO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(MIRVO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MIRVO_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-19)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# Code no fuzz target runs (tests, developer programs) is built without the coverage
# instrumentation, which costs about a third of its compile time.
function(mirvo_without_fuzz_coverage target)
  if(MIRVO_FUZZ)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# The builds people run keep only the code and data something refers to: each function and datum
# in a section of its own, and the linker drops those nothing reaches, so the executable's pages
# hold less that is never run.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$" AND NOT MIRVO_SANITIZE AND NOT MIRVO_TSAN
   AND NOT MIRVO_FUZZ AND NOT MIRVO_SYNTAX_ONLY)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()
