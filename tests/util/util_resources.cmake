# The resource and mapping tests link the tests' own resource script; the language
# tests run once more with the process locale of another country.
foreach(t util_resource_test util_mapping_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/util_test.rc)
    target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                               ${CMAKE_SOURCE_DIR}/tests/fixtures/util/res)
  endif()
endforeach()
if(TARGET util_resource_test)
  # locale, expected system UI language, expected default of the test dialog
  foreach(case "de_DE.UTF-8;1031;1031" "de_AT.UTF-8;3079;1031" "fr_FR.UTF-8;1036;1033" "en_US.UTF-8;1033;1033")
    list(GET case 0 loc)
    list(GET case 1 ui)
    list(GET case 2 def)
    string(REGEX REPLACE "\\..*" "" name ${loc})
    add_test(NAME util_resource_test_${name} COMMAND util_resource_test --gtest_filter=UILanguageLocale.*)
    set_tests_properties(util_resource_test_${name} PROPERTIES TIMEOUT 120
      ENVIRONMENT "LC_ALL=${loc};LANG=${loc};SKY_EXPECT_UI_LANGUAGE=${ui};SKY_EXPECT_DEFAULT=${def}")
  endforeach()
endif()
