# The rogue-detection tests show the panes and alarms with the program's own strings and images.
foreach(t wlan_model_rogue_test wlan_model_rogueviews_test wlan_model_roguelive_test)
  if(TARGET ${t} AND TARGET sky_resources)
    target_link_libraries(${t} PRIVATE sky_resources)
  endif()
endforeach()
if(TEST wlan_model_roguelive_test)
  set_tests_properties(wlan_model_roguelive_test PROPERTIES TIMEOUT 600)
endif()
