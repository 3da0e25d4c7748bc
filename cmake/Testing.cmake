# GoogleTest comes from Debian's sources (/usr/src/googletest), so both builds compile the same
# version with their own compiler and nothing is downloaded at configure time.
set(TORVALE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${TORVALE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Paths handed to test programs in the form the program itself understands: under Wine the
# Unix file system is drive Z:.
function(torvale_target_path out path)
  if(WIN32)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

set(TORVALE_TEST_SITE_STATE ${CMAKE_BINARY_DIR}/test-site)
torvale_target_path(TORVALE_TEST_SITE_STATE_TARGET ${TORVALE_TEST_SITE_STATE})

# torvale_add_test(name SOURCES ... [LIBS ...] [SITE] [TIMEOUT seconds] [NO_GTEST_MAIN])
# One ctest entry per test program: under Wine every process start costs, so the cases of one
# program run in one process. SITE makes the test depend on the local test site.
function(torvale_add_test name)
  cmake_parse_arguments(arg "SITE;NO_GTEST_MAIN" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  if(arg_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  torvale_target_path(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  set(env "TORVALE_TEST_WORK=${work}")
  if(arg_SITE)
    list(APPEND env "TORVALE_TEST_SITE_STATE=${TORVALE_TEST_SITE_STATE_TARGET}")
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED test_site)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${arg_TIMEOUT})
endfunction()

# torvale_uses_test_keys(target): the test program finds the committed test-only keys
# (tests/support/keys) at TORVALE_TEST_KEYS.
function(torvale_uses_test_keys target)
  torvale_target_path(keys ${PROJECT_SOURCE_DIR}/tests/support/keys)
  target_compile_definitions(${target} PRIVATE "TORVALE_TEST_KEYS=\"${keys}\"")
endfunction()
