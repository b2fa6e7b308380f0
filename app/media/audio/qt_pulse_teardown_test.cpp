// A connection dropped from outside its threaded main loop waits for the
// loop's thread to finish what it is handling, as when Qt's engines let go
// of theirs at exit. No sound server is needed: the connection is never
// opened.
#include <gtest/gtest.h>

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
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

}  // namespace
}  // namespace kandro::media
