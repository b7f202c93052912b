# The device-flow tests hold main windows with the program's resources; their names keep the
# description beside them ("zmfl*.dsc") away from the other tests of the folder.
foreach(t flows_test flowsrescan_test flowsagain_test)
  if(TARGET app_zm_${t})
    string(REPLACE "_test" "" stem ${t})
    set_target_properties(app_zm_${t} PROPERTIES OUTPUT_NAME zm${stem}_test)
    target_link_libraries(app_zm_${t} PRIVATE sky_resources)
    add_custom_command(TARGET app_zm_${t} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/fixtures/zmflows/ZmFlows.dsc
              $<TARGET_FILE_DIR:app_zm_${t}>/zmflows.dsc)
    set_tests_properties(app_zm_${t} PROPERTIES TIMEOUT 900)
    sky_test_desktop(app_zm_${t})
  endif()
endforeach()
# the flows that find their device again run with Wine's heap checks
if(TARGET app_zm_flowsagain_test)
  sky_test_heapcheck(app_zm_flowsagain_test)
endif()
