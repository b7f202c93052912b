# The option-sheet test opens the pages of the program's own resources, holds the SNMP
# layer's trap port and shows its sheets.
if(TARGET app_common_options_test AND TARGET sky_resources)
  target_link_libraries(app_common_options_test PRIVATE sky_resources ws2_32 comctl32)
  sky_test_desktop(app_common_options_test)
endif()
