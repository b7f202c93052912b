# The main-window base test links the program's own resources and shows its windows.
if(TARGET app_zm_wndzm_base_test AND TARGET sky_resources)
  target_link_libraries(app_zm_wndzm_base_test PRIVATE sky_resources)
  sky_test_desktop(app_zm_wndzm_base_test)
endif()
