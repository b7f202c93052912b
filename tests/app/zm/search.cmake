# The search test runs the real finder over the main window, with the program's resources.
if(TARGET app_zm_search_test AND TARGET sky_resources)
  target_link_libraries(app_zm_search_test PRIVATE sky_discovery sky_resources)
  sky_test_desktop(app_zm_search_test)
endif()
