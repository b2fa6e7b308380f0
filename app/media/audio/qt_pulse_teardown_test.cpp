// A connection dropped from outside its threaded main loop waits for the
// loop's thread to finish what it is handling, as when Qt's engines let go
// of theirs at exit. No sound server is needed: the connection is never
// opened.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/media/audio/qt_pulse_teardown.h"

namespace kandro::media {
namespace {

struct Handling {
  std::atomic<bool> started = false;
  std::atomic<bool> finished = false;
};

// Runs once on the loop's thread, with the loop's lock held, as libpulse runs
// every callback, and takes its time.
void handleSlowly(pa_mainloop_api* api, pa_defer_event* event, void* data) {
  api->defer_free(event);
  auto* handling = static_cast<Handling*>(data);
  handling->started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  handling->finished = true;
}

TEST(QtPulseTeardown, DroppingAConnectionFromOutsideWaitsForTheLoopsThread) {
  guardQtPulseTeardown();
  const struct {
    const char* name;
    void (*drop)(pa_context*);
  } cases[] = {{"disconnect, then unref",
                [](pa_context* c) {
                  pa_context_disconnect(c);
                  pa_context_unref(c);
                }},
               {"unref alone", [](pa_context* c) { pa_context_unref(c); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    ASSERT_NE(loop, nullptr);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    pa_context* context = pa_context_new(api, "teardown test");
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(pa_threaded_mainloop_start(loop), 0);

    Handling handling;
    pa_threaded_mainloop_lock(loop);
    api->defer_new(api, handleSlowly, &handling);
    pa_threaded_mainloop_unlock(loop);
    while (!handling.started) std::this_thread::yield();

    c.drop(context);
    EXPECT_TRUE(handling.finished) << "the connection went while the loop's thread handled it";
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }
}

// Holds the next thread that makes a thread right after making it, until
// `starterMayGo`: the new thread then runs before its maker goes on.
std::atomic<bool> holdNextStarter = false;
std::atomic<bool> starterMayGo = false;

bool waitFor(const std::atomic<bool>& flag) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

// A connection that never gets past connecting: a socket that listens and
// never answers.
struct SilentServer {
  std::string path;
  int fd = -1;
  SilentServer() {
    char folder[] = "/tmp/kandro-pulse-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    path = std::string(folder) + "/native";
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~SilentServer() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
};

struct FirstTurn {
  pa_threaded_mainloop* loop;
  pa_context* context;
  std::atomic<bool> sawItsOwnThread = false;
  std::atomic<bool> done = false;
};

// libpulse runs a loop's first events as soon as its thread is there, while
// the thread starting the loop may not yet have been told which thread that
// is. Dropping a connection there (libpulse itself drops its references to
// connections that way) must not take the loop's lock: libpulse aborts when
// it is let go on the loop's thread.
TEST(QtPulseTeardown, AConnectionDroppedOnTheLoopsThreadAsItStartsLeavesTheLockAlone) {
  guardQtPulseTeardown();
  SilentServer server;
  ASSERT_GE(server.fd, 0);
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  ASSERT_NE(loop, nullptr);
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
  pa_context* context = pa_context_new(api, "teardown test");
  ASSERT_NE(context, nullptr);
  FirstTurn turn{loop, context};
  // Disconnecting ends the connection's state: the loop's thread lets its
  // starter go while still inside the drop, and waits until the loop knows
  // its thread before the drop ends.
  pa_context_set_state_callback(
      context,
      [](pa_context* c, void* data) {
        auto* t = static_cast<FirstTurn*>(data);
        if (pa_context_get_state(c) != PA_CONTEXT_TERMINATED) return;
        starterMayGo = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pa_threaded_mainloop_in_thread(t->loop) == 0 &&
               std::chrono::steady_clock::now() < giveUp) {
          std::this_thread::yield();
        }
        t->sawItsOwnThread = pa_threaded_mainloop_in_thread(t->loop) != 0;
      },
      &turn);
  const std::string address = "unix:" + server.path;
  ASSERT_GE(pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr), 0);
  ASSERT_TRUE(PA_CONTEXT_IS_GOOD(pa_context_get_state(context)));
  api->defer_new(
      api,
      [](pa_mainloop_api* a, pa_defer_event* event, void* data) {
        a->defer_free(event);
        auto* t = static_cast<FirstTurn*>(data);
        pa_context_disconnect(t->context);
        t->done = true;
      },
      &turn);

  holdNextStarter = true;
  ASSERT_EQ(pa_threaded_mainloop_start(loop), 0);
  EXPECT_TRUE(waitFor(turn.done));
  EXPECT_TRUE(turn.sawItsOwnThread) << "the loop's thread never learnt it was the loop's";
  pa_threaded_mainloop_stop(loop);
  pa_context_unref(context);
  pa_threaded_mainloop_free(loop);
}

}  // namespace
}  // namespace kandro::media

// Every thread this program makes comes through here; see holdNextStarter.
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const int made = real(thread, attributes, run, argument);
  if (made == 0 && kandro::media::holdNextStarter.exchange(false)) {
    (void)kandro::media::waitFor(kandro::media::starterMayGo);
  }
  return made;
}
