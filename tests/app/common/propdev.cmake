# The device-properties test opens the pages of the program's own resources.
if(TARGET app_common_propdev_test AND TARGET sky_resources)
  target_link_libraries(app_common_propdev_test PRIVATE sky_resources)
endif()
# It checks which field has the focus, so no other test of the shared display's foreground runs meanwhile.
if(TARGET app_common_propdev_test)
  sky_test_desktop(app_common_propdev_test)
endif()
