# The controller test shows the panes with the program's own strings and images and waits for
# two simulated controllers.
if(TARGET wlan_model_wlc_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_wlc_test PRIVATE sky_resources)
  set_tests_properties(wlan_model_wlc_test PROPERTIES TIMEOUT 600)
endif()
