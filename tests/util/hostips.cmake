# The interface-list test once more inside a network namespace that its script makes.
if(TARGET util_hostips_test)
  add_test(NAME util_hostips_netns
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fixtures/util/ip/hostips_netns.sh
                   $<TARGET_FILE:util_hostips_test> ${CMAKE_BINARY_DIR}/wineprefix)
  set_tests_properties(util_hostips_netns PROPERTIES RESOURCE_LOCK netns TIMEOUT 240 SKIP_RETURN_CODE 77)
endif()
