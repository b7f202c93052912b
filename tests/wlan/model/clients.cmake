# The client test shows the client list with the program's own strings and images.
if(TARGET wlan_model_clients_test AND TARGET sky_resources)
  target_link_libraries(wlan_model_clients_test PRIVATE sky_resources)
endif()
