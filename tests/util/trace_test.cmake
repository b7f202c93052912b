# The trace test serves the default debug pipe; tests that trace to it take the same lock.
set_tests_properties(util_trace_test PROPERTIES RESOURCE_LOCK debug_pipe)
