# tarvel_add_unit_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable registered as one CTest test, labelled "unit". In the cross build CTest
# runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine), so the same tests prove the core on Windows.
function(tarvel_add_unit_test)
  cmake_parse_arguments(arg "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} GTest::gtest_main GTest::gmock)
  tarvel_warnings(${arg_NAME})
  add_test(NAME ${arg_NAME} COMMAND ${arg_NAME} --gtest_brief=1)
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS "unit;${arg_LABELS}")
  if(CMAKE_CROSSCOMPILING)
    # Tests under wine share one wine server and prefix: one at a time.
    set_tests_properties(${arg_NAME} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()
