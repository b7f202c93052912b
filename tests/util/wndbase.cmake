# The base test opens a dialog of the tests' own resource script.
if(TARGET util_wndbase_test)
  target_sources(util_wndbase_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/util_test.rc)
  target_include_directories(util_wndbase_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${CMAKE_SOURCE_DIR}/tests/fixtures/util/res)
endif()
