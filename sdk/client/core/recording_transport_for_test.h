// A transport for client tests that records what the client writes, in order,
// and can be told to fail writes. It never touches the network.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/frame/frame.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/transport.h"

namespace kandro::client::testsupport {

struct Written {
  frame::FrameType type = 0;
  uint8_t flags = 0;
  uint32_t stream = 0;
  std::string payload;
  bool media = false;
};

class RecordingTransport final : public transport::Transport, public transport::Interrupter {
 public:
  Status Close() override {
    std::lock_guard lk(mu);
    closed = true;
    cv.notify_all();
    return closeResult;
  }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override {
    std::lock_guard lk(mu);
    return connected && !closed;
  }
  void OnFrame(transport::FrameHandler h) override {
    std::lock_guard lk(mu);
    onFrame = std::move(h);
  }
  void OnMediaFrame(transport::FrameHandler h) override {
    std::lock_guard lk(mu);
    onMedia = std::move(h);
  }
  Status SendFrame(const frame::Frame& f) override {
    if (f.Type == frame::FrameHello || f.Type == frame::FrameAuth) {
      std::string route;
      {
        std::lock_guard lk(mu);
        route = routeOnAuth;
      }
      if (!route.empty()) {
        // A handshake the test answers: HELLO and AUTH are not kept.
        if (f.Type == frame::FrameAuth) {
          frame::FramePtr r = frame::GetFrame();
          r->Type = frame::FrameRoute;
          r->Payload = frame::PayloadBytes::copyOf(std::string_view(route));
          deliver(std::move(r));
        }
        return okStatus();
      }
    }
    return record(f, false);
  }
  Status SendFrameMedia(const frame::Frame& f) override { return record(f, true); }
  void Interrupt() override {
    std::lock_guard lk(mu);
    ++interrupts;
  }

  // Delivers a frame to the client as if it came from the service.
  void deliver(frame::FramePtr f) {
    transport::FrameHandler h;
    {
      std::lock_guard lk(mu);
      h = onFrame;
    }
    if (h) h(std::move(f));
  }

  bool waitFailed(size_t n, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, timeout, [&] { return failed >= n; });
  }
  bool waitClosed(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, timeout, [&] { return closed; });
  }
  bool waitWritten(size_t n, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, timeout, [&] { return written.size() >= n; });
  }
  std::vector<Written> snapshot() {
    std::lock_guard lk(mu);
    return written;
  }

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Written> written;
  transport::FrameHandler onFrame, onMedia;
  bool connected = true;
  bool closed = false;
  bool failWrites = false;
  // When set, AUTH is answered with a ROUTE carrying this payload, as a
  // service opening the session would.
  std::string routeOnAuth;
  int interrupts = 0;
  size_t failed = 0;
  Status closeResult;

 private:
  Status record(const frame::Frame& f, bool media) {
    std::lock_guard lk(mu);
    if (failWrites) {
      ++failed;
      cv.notify_all();
      return errors::make("write refused");
    }
    written.push_back({f.Type, f.Flags, f.StreamID, std::string(f.Payload.text()), media});
    cv.notify_all();
    return okStatus();
  }
};

}  // namespace kandro::client::testsupport
