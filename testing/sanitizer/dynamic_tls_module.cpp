// A library loaded with dlopen whose thread-local variables live in dynamic
// TLS blocks, one per thread that touches them (see dynamic_tls_exit_test).
#include <cstdlib>

namespace {
thread_local char block[40];
thread_local void* held = nullptr;
}  // namespace

// Touches this thread's block; with `hold`, parks a fresh heap block in the
// thread-local pointer, so that only the dynamic TLS block refers to it.
extern "C" __attribute__((visibility("default"))) void kandroTouchDynamicTls(int hold) {
  block[0] = 1;
  if (hold != 0 && held == nullptr) held = std::malloc(100);
}
