# The main-window test links the program's own resources and brings its window to the front.
if(TARGET app_zm_wndzm_menu_test AND TARGET sky_resources)
  target_link_libraries(app_zm_wndzm_menu_test PRIVATE sky_resources)
  sky_test_desktop(app_zm_wndzm_menu_test)
endif()
