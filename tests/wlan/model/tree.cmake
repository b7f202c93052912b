# The folder-tree test takes the program's strings and an RTF info text of its own.
if(TARGET wlan_model_tree_test AND TARGET sky_resources)
  target_sources(wlan_model_tree_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tree_test.rc)
  target_link_libraries(wlan_model_tree_test PRIVATE sky_resources)
endif()
if(TEST wlan_model_tree_test)
  sky_test_desktop(wlan_model_tree_test)
endif()
