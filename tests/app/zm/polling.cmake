# The polling test holds main windows with the program's resources; its own name keeps the
# description beside it ("zmpo*.dsc") away from the other tests of the folder.
if(TARGET app_zm_polling_test)
  set_target_properties(app_zm_polling_test PROPERTIES OUTPUT_NAME zmpoll_test)
  target_link_libraries(app_zm_polling_test PRIVATE sky_resources)
  add_custom_command(TARGET app_zm_polling_test POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/fixtures/zmtree/ZmTree.dsc
            $<TARGET_FILE_DIR:app_zm_polling_test>/zmpoll.dsc)
  sky_test_desktop(app_zm_polling_test)
endif()
