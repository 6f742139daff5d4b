# wst_add_test_dir(<name> <libraries...>)
# Builds every *_test.cpp of the calling folder's tests/ into one test program and registers
# each of its test cases with ctest.
# Without WST_TESTS the test program is still declared (so the folder's own settings for it
# apply) but left out of the build and of ctest: nothing of GoogleTest is needed then.
function(wst_add_test_dir name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(NOT WST_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
