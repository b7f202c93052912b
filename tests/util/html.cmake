# The HTML window and context-help tests run with Wine's HTML engine switched
# off, so that no installer prompt can appear and the plain view is used.
if(CMAKE_CROSSCOMPILING)
  foreach(t util_html_test util_help_test)
    if(TEST ${t})
      set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml=" "SKY_NO_HTML_ENGINE=1")
    endif()
  endforeach()
endif()
