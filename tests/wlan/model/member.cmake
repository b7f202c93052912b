# The member test opens the properties sheet of the program's own resources.
if(TARGET wlan_model_member_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_member_test PRIVATE sky_resources)
endif()
