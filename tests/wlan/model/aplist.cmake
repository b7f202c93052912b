# The access-point list takes its strings and images from the program's resources.
if(TARGET wlan_model_aplist_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_aplist_test PRIVATE sky_resources)
endif()
