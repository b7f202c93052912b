# The SNMPv3 tests against agents wait for the library's time-outs and, in two cases, for the
# request engine to give a Get queue up after 150 passes.
if(TEST source_snmpv3live_test)
  set_tests_properties(source_snmpv3live_test PROPERTIES TIMEOUT 600)
endif()
