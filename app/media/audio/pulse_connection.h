// PulseConnection: the process's one connection to the PulseAudio server (or
// PipeWire's PulseAudio server), on libpulse's threaded main loop. Its loop
// thread is the audio thread of the call's microphone and speaker
// (PulseAudioInput, PulseAudioOutput): their streams' callbacks, and the
// taps and pulls they run, all run on it. It asks for real-time scheduling
// (round-robin at the lowest priority) and keeps ordinary scheduling where
// the system refuses it.
//
// `PulseConnector` hands out the connection that is alive, or makes a new one
// when none is or the last one broke (the server went away); nothing when no
// server answers within a second. The server is never started for it. The
// app's start owns the process's one connector, so that the call's devices
// and the voice notes' speaker share one context; a test makes its own.
//
// Thread safety: `PulseConnector::connection()` and `PulseConnection::open()`
// from any thread. Everything that touches the
// loop's objects (streams, the context) holds `Lock`, on any thread; the
// loop thread holds it whenever it runs a callback, so a callback never runs
// while another thread holds it. A callback never takes it (libpulse aborts
// when the loop thread takes its own loop's lock); another thread may take it
// again while holding it. Device listeners run on the loop thread with the
// lock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct pa_threaded_mainloop;
struct pa_context;

namespace kandro::media {

class PulseConnection {
 public:
  // A new connection to the server; nothing when none answers within a
  // second.
  static std::shared_ptr<PulseConnection> open();

  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  // Whether the context still talks to the server. Under the lock.
  bool good() const;
  // Whether the caller runs on the loop thread.
  bool inLoopThread() const;

  // Waits under the lock until `done` answers true (checked after each
  // signal of the loop) or `within` passed; answers `done`'s last answer.
  // Never from the loop thread.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within);
  // Wakes the waiters of `waitUntil`. On the loop thread (in a callback).
  void signal();

  // `changed` runs on the loop thread when a microphone or speaker is added
  // or removed, or the server's default one changes. Answers the id to
  // remove it with; once `removeDeviceListener` returned it never runs again.
  uint64_t addDeviceListener(std::function<void()> changed);
  void removeDeviceListener(uint64_t id);

 private:
  PulseConnection() = default;
  bool connect();
  void devicesChanged();

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::mutex listenersLock_;
  std::map<uint64_t, std::function<void()>> listeners_;  // guarded by listenersLock_
  uint64_t nextListener_ = 1;                            // guarded by listenersLock_
};

class PulseConnector {
 public:
  // The connection that is alive and good, else a new one (open()).
  std::shared_ptr<PulseConnection> connection();

 private:
  std::mutex lock_;
  std::weak_ptr<PulseConnection> alive_;  // guarded by lock_
};

}  // namespace kandro::media
