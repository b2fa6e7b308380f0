#include "app/media/audio/pulse_connection.h"

#include <pulse/pulseaudio.h>

#include "app/media/audio/real_time_priority.h"

namespace kandro::media {

namespace {

constexpr std::chrono::milliseconds kConnectWithin{1000};
// Run on the loop thread: the speaker's pulls and the microphone's taps are
// due at the device's pace.
void raiseToRealTime(pa_mainloop_api*, void*) { (void)askForRealTimePriority(); }

}  // namespace

std::shared_ptr<PulseConnection> PulseConnector::connection() {
  std::lock_guard<std::mutex> g(lock_);
  if (std::shared_ptr<PulseConnection> alive = alive_.lock()) {
    PulseConnection::Lock l(*alive);
    if (alive->good()) return alive;
  }
  std::shared_ptr<PulseConnection> made = PulseConnection::open();
  if (made) alive_ = made;
  return made;
}

std::shared_ptr<PulseConnection> PulseConnection::open() {
  std::shared_ptr<PulseConnection> made(new PulseConnection());
  if (!made->connect()) return nullptr;
  return made;
}

bool PulseConnection::connect() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  pa_threaded_mainloop_set_name(loop_, "kandro-audio");
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "kandro");
  if (context_ == nullptr) return false;
  pa_context_set_state_callback(
      context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); },
      this);
  // No autospawn: a missing server is an answer, not one to start.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  if (pa_threaded_mainloop_start(loop_) < 0) return false;
  Lock l(*this);
  waitUntil(
      [this] {
        const pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
      },
      kConnectWithin);
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return false;
  pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop_), &raiseToRealTime, nullptr);
  pa_context_set_subscribe_callback(
      context_,
      [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* self) {
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // A device's volume or state changes often and tells nothing here.
        const bool device =
            (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
            type != PA_SUBSCRIPTION_EVENT_CHANGE;
        if (device || facility == PA_SUBSCRIPTION_EVENT_SERVER) {
          static_cast<PulseConnection*>(self)->devicesChanged();
        }
      },
      this);
  const auto mask = static_cast<pa_subscription_mask_t>(
      PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
  if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
  return true;
}

PulseConnection::~PulseConnection() {
  if (loop_ != nullptr) pa_threaded_mainloop_stop(loop_);
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_ != nullptr) pa_threaded_mainloop_free(loop_);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
  pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() { pa_threaded_mainloop_unlock(loop_); }

bool PulseConnection::good() const {
  return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::inLoopThread() const { return pa_threaded_mainloop_in_thread(loop_) != 0; }

bool PulseConnection::waitUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds within) {
  if (done()) return true;
  struct Deadline {
    PulseConnection* connection;
    bool passed = false;
  } deadline{this};
  const pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  const pa_usec_t at =
      pa_rtclock_now() +
      static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(within).count());
  pa_time_event* timer = pa_context_rttime_new(
      context_, at,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* d) {
        auto* deadline = static_cast<Deadline*>(d);
        deadline->passed = true;
        deadline->connection->signal();
      },
      &deadline);
  bool answer = done();
  while (!answer && !deadline.passed) {
    pa_threaded_mainloop_wait(loop_);
    answer = done();
  }
  if (timer != nullptr) api->time_free(timer);
  return answer;
}

void PulseConnection::signal() { pa_threaded_mainloop_signal(loop_, 0); }

uint64_t PulseConnection::addDeviceListener(std::function<void()> changed) {
  std::lock_guard<std::mutex> g(listenersLock_);
  const uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(changed));
  return id;
}

void PulseConnection::removeDeviceListener(uint64_t id) {
  std::lock_guard<std::mutex> g(listenersLock_);
  listeners_.erase(id);
}

void PulseConnection::devicesChanged() {
  std::lock_guard<std::mutex> g(listenersLock_);
  for (const auto& [id, changed] : listeners_) changed();
}

}  // namespace kandro::media
