# The commands test holds main windows with the program's resources and moves the focus on
# the shared display; its own name keeps the description beside it ("zmcm*.dsc") away from
# the other tests of the folder.
if(TARGET app_zm_commands_test)
  set_target_properties(app_zm_commands_test PROPERTIES OUTPUT_NAME zmcmd_test)
  target_link_libraries(app_zm_commands_test PRIVATE sky_resources)
  add_custom_command(TARGET app_zm_commands_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/fixtures/zmtree/ZmTree.dsc
            $<TARGET_FILE_DIR:app_zm_commands_test>/zmcmd.dsc
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/fixtures/zmtree/ZmCmdMenu.dsc
            $<TARGET_FILE_DIR:app_zm_commands_test>/zmcmdmenu.dsc)
  sky_test_desktop(app_zm_commands_test)
endif()
