// Built into every test program of the ThreadSanitizer build, so the
// suppression list applies however the tests are started (ctest, test.sh or
// by hand). Races in our own code still stop the run.
extern "C" const char* __tsan_default_options() {
  return "halt_on_error=1:second_deadlock_stack=1:suppressions=" KANDRO_TSAN_SUPPRESSIONS;
}
