# The value-text test links the program's string tables and runs with a pinned process
# locale: English for the main cases, once more German for the German cases.
if(TARGET source_value_test)
  if(TARGET sky_resources)
    target_link_libraries(source_value_test PRIVATE sky_resources)
  endif()
  set_property(TEST source_value_test APPEND PROPERTY ENVIRONMENT "LC_ALL=en_US.UTF-8;LANG=en_US.UTF-8")
  add_test(NAME source_value_test_de COMMAND source_value_test --gtest_filter=ValueTextGerman.*)
  set_tests_properties(source_value_test_de PROPERTIES TIMEOUT 120
    ENVIRONMENT "LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;SKY_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKY_BINARY_DIR=${CMAKE_BINARY_DIR}")
endif()
