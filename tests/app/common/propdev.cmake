# The device-properties test opens the pages of the program's own resources.
if(TARGET app_common_propdev_test AND TARGET sky_resources)
  target_link_libraries(app_common_propdev_test PRIVATE sky_resources)
endif()
