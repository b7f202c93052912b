# The live tests open the probe dialogs and boxes of the program's own resources and wait for
# agents and SNMPv3 discoveries.
if(TARGET wlan_model_live_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_live_test PRIVATE sky_resources)
  set_tests_properties(wlan_model_live_test PROPERTIES TIMEOUT 600)
endif()
