# The about-box test links the box's dialog and a version block.
if(TARGET util_about_test)
  target_sources(util_about_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/about_test.rc)
  target_include_directories(util_about_test PRIVATE ${CMAKE_SOURCE_DIR}/util)
endif()
if(TEST util_about_test)
  sky_test_desktop(util_about_test)
endif()
