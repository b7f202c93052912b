# The value-text test links the program's string tables and runs with a pinned process
# locale: English for the main cases, once more German for the German cases. Wine keeps the
# user's formats in the prefix's registry, which a process started with another locale
# rewrites; each locale therefore gets a prefix of its own.
if(TARGET source_value_test)
  if(TARGET sky_resources)
    target_link_libraries(source_value_test PRIVATE sky_resources)
  endif()
  set_property(TEST source_value_test APPEND PROPERTY ENVIRONMENT
    "LC_ALL=en_US.UTF-8;LANG=en_US.UTF-8;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-en_US;GTEST_FILTER=-ValueTextGerman.*")
  add_test(NAME source_value_test_de COMMAND source_value_test --gtest_filter=ValueTextGerman.*)
  set_tests_properties(source_value_test_de PROPERTIES TIMEOUT 300
    ENVIRONMENT "LC_ALL=de_DE.UTF-8;LANG=de_DE.UTF-8;WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-de_DE;SKY_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKY_BINARY_DIR=${CMAKE_BINARY_DIR}")
endif()
