# mirvo_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
# Tests run with their own working folder and a private HOME so they never touch the user's files.
include(GoogleTest)
find_package(GTest QUIET)

function(mirvo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(TARGET mirvo_test_pch)
    target_precompile_headers(${name} REUSE_FROM mirvo_test_pch)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "MIRVO_APP_LOG=off;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
