# mirvo_add_test(<name> SOURCES ... LIBS ... [SHARDS <n>] [APART <pattern>...] [COST <s>]): one GoogleTest
# executable, registered with CTest, run in its build folder (tests that would touch the user's
# files point HOME and the XDG folders at temporary ones themselves).
#
# CTest runs the executable as one process with its tests in shuffled order (label "shuffled"), so a
# test that leaves state behind, or needs another to run first, fails; GTEST_RANDOM_SEED repeats an
# order. A long executable runs as SHARDS such processes, each with its share of the tests, side by
# side. APART names, as GoogleTest filters, tests that need a process of their own (a death test,
# a test that owns a process-wide resource): they leave the shuffled run and each pattern runs as a
# process of its own. With MIRVO_TEST_EACH on, CTest also knows every test alone (label "each"),
# for the slower pass that runs each test as its own process. COST, the usual seconds of a long
# executable's process, lets CTest start the long ones first before it has timed a run of its own.
include(GoogleTest)
find_package(GTest QUIET)

option(MIRVO_TEST_EACH "Also register every test as a CTest test of its own (label each)" OFF)
# Sanitizer reports name their functions through llvm's symbolizer, found by its real path (the
# runtime refuses a link named otherwise).
find_program(MIRVO_SYMBOLIZER llvm-symbolizer HINTS /usr/lib/llvm-19/bin NO_CACHE)
set(symbolizer "")
if(MIRVO_SYMBOLIZER)
  file(REAL_PATH ${MIRVO_SYMBOLIZER} MIRVO_SYMBOLIZER)
  set(symbolizer ":external_symbolizer_path=${MIRVO_SYMBOLIZER}")
endif()
# Usage reports stay off in every test process (and in every application a test starts): the
# tests of reporting clear DO_NOT_TRACK themselves, for as long as they need.
set(MIRVO_TEST_ENVIRONMENT
    "MIRVO_APP_LOG=off"
    "DO_NOT_TRACK=1"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0${symbolizer}"
    "UBSAN_OPTIONS=print_stacktrace=1${symbolizer}"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1${symbolizer}")

# A test's own sources carry no fuzz coverage (no fuzz target runs them), and they leave out the
# undefined-behaviour checks, which the code under test keeps in its libraries. Both were most of
# a test file's compile time (a batch of sixteen test files: 212 s with both, 77 s under
# AddressSanitizer alone), and a test's own code is rarely where undefined behaviour hides. They
# stay optimised like the rest: unoptimised, the tests ran up to six times longer. Their own stack
# frames go without the address checker's guards, a seventh of what is left of their compile time;
# the heap, and the libraries' stacks, stay checked.
function(mirvo_test_code_options target)
  mirvo_without_fuzz_coverage(${target})
  if(MIRVO_SANITIZE)
    # (g++ spells the stack switch as a parameter; a g++ sanitizer build hunts faults only g++'s code has.)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined "SHELL:-mllvm -asan-stack=0")
    else()
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined --param=asan-stack=0)
    endif()
  endif()
endfunction()

function(mirvo_add_test name)
  cmake_parse_arguments(T "" "SHARDS;COST" "SOURCES;LIBS;APART" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  mirvo_test_code_options(${name})
  if(TARGET mirvo_test_pch)
    target_precompile_headers(${name} REUSE_FROM mirvo_test_pch)
  endif()

  set(filter "")
  if(T_APART)
    string(JOIN ":" apart ${T_APART})
    set(filter "--gtest_filter=-${apart}")
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  foreach(index RANGE 1 ${T_SHARDS})
    set(test ${name})
    set(environment ${MIRVO_TEST_ENVIRONMENT})
    if(T_SHARDS GREATER 1)
      set(test "${name}.${index}of${T_SHARDS}")
      math(EXPR shard "${index} - 1")
      list(APPEND environment "GTEST_TOTAL_SHARDS=${T_SHARDS}" "GTEST_SHARD_INDEX=${shard}")
    endif()
    add_test(NAME ${test} COMMAND ${name} --gtest_shuffle ${filter}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${test} PROPERTIES LABELS shuffled ENVIRONMENT "${environment}")
    if(T_COST)
      set_tests_properties(${test} PROPERTIES COST ${T_COST})
    endif()
  endforeach()
  foreach(pattern IN LISTS T_APART)
    add_test(NAME "${name}.apart.${pattern}" COMMAND ${name} "--gtest_filter=${pattern}"
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties("${name}.apart.${pattern}" PROPERTIES LABELS shuffled
                         ENVIRONMENT "${MIRVO_TEST_ENVIRONMENT}")
  endforeach()

  if(MIRVO_TEST_EACH)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS each ENVIRONMENT "${MIRVO_TEST_ENVIRONMENT}")
  endif()
endfunction()
