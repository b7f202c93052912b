# The controller-client test shows the client pane with the program's own strings and images and
# waits for simulated controllers.
if(TARGET wlan_model_wlcclients_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_wlcclients_test PRIVATE sky_resources)
  set_tests_properties(wlan_model_wlcclients_test PROPERTIES TIMEOUT 600)
endif()
