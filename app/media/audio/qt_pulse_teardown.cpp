#include "app/media/audio/qt_pulse_teardown.h"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <map>
#include <mutex>
#include <thread>

namespace kandro::media {
namespace {

// Which threaded main loop each connection runs on, learnt as the loops hand
// out their interfaces and the connections are made on them.
struct KnownLoops {
  std::mutex lock;
  std::map<const pa_mainloop_api*, pa_threaded_mainloop*> byInterface;
  std::map<const pa_context*, pa_threaded_mainloop*> byContext;
  // Loops being started, with the thread starting each. libpulse learns
  // which thread is a loop's only once that thread is already running, so
  // until then the loop cannot tell its own thread from others.
  std::map<const pa_threaded_mainloop*, std::thread::id> starting;
};

KnownLoops& knownLoops() {
  static auto* known = new KnownLoops();  // used until the last exit handler
  return *known;
}

// The threaded main loop whose lock a call about `context` from this thread
// has to take; nothing when the context runs on no threaded loop or the
// caller is its loop's thread.
pa_threaded_mainloop* loopToLockFor(const pa_context* context) {
  KnownLoops& l = knownLoops();
  std::lock_guard<std::mutex> g(l.lock);
  const auto known = l.byContext.find(context);
  if (known == l.byContext.end()) return nullptr;
  pa_threaded_mainloop* loop = known->second;
  // A loop's thread drops references to its connections from its first
  // turn on, possibly before the thread starting the loop has been told
  // which thread it made; the only other thread that could be calling then
  // is the one starting it.
  const auto start = l.starting.find(loop);
  if (start != l.starting.end() && start->second != std::this_thread::get_id()) return nullptr;
  // Read after `starting`: a loop no longer starting knows its thread.
  if (pa_threaded_mainloop_in_thread(loop) != 0) return nullptr;
  return loop;
}

template <typename Fn>
Fn libpulseOwn(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Runs `call` under the lock of the context's threaded main loop unless the
// caller is that loop's thread.
template <typename Call>
void underLoopLock(const pa_context* context, Call call) {
  pa_threaded_mainloop* loop = loopToLockFor(context);
  if (loop != nullptr) pa_threaded_mainloop_lock(loop);
  call();
  if (loop != nullptr) pa_threaded_mainloop_unlock(loop);
}

void noteContext(const pa_context* context, const pa_mainloop_api* api) {
  if (context == nullptr) return;
  KnownLoops& l = knownLoops();
  std::lock_guard<std::mutex> g(l.lock);
  const auto loop = l.byInterface.find(api);
  if (loop != l.byInterface.end()) {
    l.byContext[context] = loop->second;
  } else {
    l.byContext.erase(context);  // a plain main loop's: nothing to lock
  }
}

}  // namespace

void guardQtPulseTeardown() {}

}  // namespace kandro::media

using kandro::media::libpulseOwn;

extern "C" {

__attribute__((visibility("default"))) pa_mainloop_api* pa_threaded_mainloop_get_api(
    pa_threaded_mainloop* loop) {
  static const auto real =
      libpulseOwn<pa_mainloop_api* (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_get_api");
  pa_mainloop_api* api = real(loop);
  if (api != nullptr) {
    kandro::media::KnownLoops& l = kandro::media::knownLoops();
    std::lock_guard<std::mutex> g(l.lock);
    l.byInterface[api] = loop;
  }
  return api;
}

__attribute__((visibility("default"))) int pa_threaded_mainloop_start(pa_threaded_mainloop* loop) {
  static const auto real =
      libpulseOwn<int (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_start");
  kandro::media::KnownLoops& l = kandro::media::knownLoops();
  {
    std::lock_guard<std::mutex> g(l.lock);
    l.starting[loop] = std::this_thread::get_id();
  }
  const int started = real(loop);
  {
    std::lock_guard<std::mutex> g(l.lock);
    l.starting.erase(loop);
  }
  return started;
}

__attribute__((visibility("default"))) void pa_threaded_mainloop_free(pa_threaded_mainloop* loop) {
  static const auto real =
      libpulseOwn<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_free");
  {
    kandro::media::KnownLoops& l = kandro::media::knownLoops();
    std::lock_guard<std::mutex> g(l.lock);
    const auto ofThisLoop = [loop](const auto& known) { return known.second == loop; };
    std::erase_if(l.byInterface, ofThisLoop);
    std::erase_if(l.byContext, ofThisLoop);
  }
  real(loop);
}

__attribute__((visibility("default"))) pa_context* pa_context_new(pa_mainloop_api* api,
                                                                  const char* name) {
  static const auto real =
      libpulseOwn<pa_context* (*)(pa_mainloop_api*, const char*)>("pa_context_new");
  pa_context* context = real(api, name);
  kandro::media::noteContext(context, api);
  return context;
}

__attribute__((visibility("default"))) pa_context* pa_context_new_with_proplist(
    pa_mainloop_api* api, const char* name, const pa_proplist* properties) {
  static const auto real =
      libpulseOwn<pa_context* (*)(pa_mainloop_api*, const char*, const pa_proplist*)>(
          "pa_context_new_with_proplist");
  pa_context* context = real(api, name, properties);
  kandro::media::noteContext(context, api);
  return context;
}

__attribute__((visibility("default"))) void pa_context_disconnect(pa_context* context) {
  static const auto real = libpulseOwn<void (*)(pa_context*)>("pa_context_disconnect");
  kandro::media::underLoopLock(context, [&] { real(context); });
}

__attribute__((visibility("default"))) void pa_context_unref(pa_context* context) {
  static const auto real = libpulseOwn<void (*)(pa_context*)>("pa_context_unref");
  kandro::media::underLoopLock(context, [&] { real(context); });
}

}  // extern "C"
