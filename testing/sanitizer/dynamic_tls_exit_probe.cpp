// Loads the dynamic TLS module, has `threads` threads touch its thread-local
// variables and stay alive, and ends the process with them still running,
// so that LeakSanitizer's exit check stops and scans every one of them.
//   dynamic_tls_exit_probe MODULE THREADS hold|touch|leak
// "hold": each thread's heap block is referred to only by its dynamic TLS
// block; "leak": the main thread also drops the last pointer to a block.
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
void* volatile dropped = nullptr;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* module = dlopen(argv[1], RTLD_NOW);
  if (module == nullptr) {
    std::fprintf(stderr, "dlopen: %s\n", dlerror());
    return 2;
  }
  auto* touch = reinterpret_cast<void (*)(int)>(dlsym(module, "kandroTouchDynamicTls"));
  if (touch == nullptr) return 2;
  const int threads = std::atoi(argv[2]);
  const bool hold = std::strcmp(argv[3], "touch") != 0;
  std::mutex mu;
  std::condition_variable cv;
  int ready = 0;  // guarded by mu
  for (int i = 0; i < threads; ++i) {
    std::thread([&] {
      touch(hold ? 1 : 0);
      std::unique_lock lk(mu);
      ++ready;
      cv.notify_all();
      // Never returns: the thread is still running at exit.
      cv.wait(lk, [] { return false; });
    }).detach();
  }
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return ready == threads; });
  }
  if (std::strcmp(argv[3], "leak") == 0) {
    dropped = std::malloc(77);
    dropped = nullptr;
  }
  // Not a return: the threads still wait on `mu` and `cv`, which must stay.
  std::exit(0);
}
