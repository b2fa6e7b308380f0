// A transport for the upload tests that records each written frame with the
// number of the connection it went out on, can hold the client's frames back
// (not ready for more) and replaces its connection when the test says so.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/waiter.h"
#include "pkg/frame/frame.h"
#include "sdk/client/client.h"
#include "sdk/transport/send_credit.h"
#include "sdk/transport/transport.h"

namespace kandro::client::testsupport {

class HeldTransport final : public transport::Transport,
                            public transport::ReconnectNotifier,
                            public transport::ConnectionCounter,
                            public transport::SendCredit {
 public:
  struct Sent {
    frame::FrameType type = 0;
    uint32_t stream = 0;
    uint64_t conn = 0;
    std::string payload;
  };

  Status Close() override {
    hold(false);
    return okStatus();
  }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler h) override {
    std::lock_guard lk(mu_);
    onFrame_ = std::move(h);
  }
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrame(const frame::Frame& f) override {
    std::lock_guard lk(mu_);
    sent_.push_back({f.Type, f.StreamID, conn_.load(), std::string(f.Payload.text())});
    cv_.notify_all();
    return okStatus();
  }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  void OnReconnect(std::function<void()> h) override {
    std::lock_guard lk(mu_);
    onReconnect_ = std::move(h);
  }
  uint64_t ConnID() override { return conn_.load(); }
  concurrency::Case ReadyForMore() override {
    return concurrency::Case{[this] { return !held_.load(); }, &ready_};
  }

  void hold(bool on) {
    held_.store(on);
    if (!on) ready_.notifyAll();
  }
  // The connection is replaced; the client hears of it as a transport that
  // repeated the handshake itself.
  void reconnect() {
    conn_.fetch_add(1);
    std::function<void()> h;
    {
      std::lock_guard lk(mu_);
      h = onReconnect_;
    }
    if (h) h();
  }
  void deliver(frame::FrameType type, const std::string& payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    transport::FrameHandler h;
    {
      std::lock_guard lk(mu_);
      h = onFrame_;
    }
    if (h) h(std::move(f));
  }
  // Waits until a written frame satisfies `pred`; that frame.
  std::optional<Sent> waitFor(const std::function<bool(const Sent&)>& pred) {
    std::unique_lock lk(mu_);
    std::optional<Sent> got;
    cv_.wait_for(lk, std::chrono::seconds(20), [&] {
      for (const Sent& s : sent_) {
        if (pred(s)) {
          got = s;
          return true;
        }
      }
      return false;
    });
    return got;
  }
  std::vector<Sent> sent() {
    std::lock_guard lk(mu_);
    return sent_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Sent> sent_;
  transport::FrameHandler onFrame_;
  std::function<void()> onReconnect_;
  std::atomic<uint64_t> conn_{1};
  std::atomic<bool> held_{false};
  concurrency::WaitSource ready_;
};

// A started client on an h2-shaped HeldTransport (`held` is set to it), with
// `log` and `extra` options; no resync, so the test sees only its own frames.
inline std::shared_ptr<Client> startedClientOnHeldTransport(HeldTransport*& held,
                                                            std::shared_ptr<logger::Logger> log,
                                                            std::vector<Option> extra = {}) {
  std::vector<Option> opts{WithToken("tok"), WithServerAddr("example.test:8443"),
                           WithTransportType("h2"), WithLogger(std::move(log)),
                           [](Options& o) { o.AutoResync = false; }};
  for (Option& o : extra) opts.push_back(std::move(o));
  auto made = newClientWith(opts, [&held](const transport::Options&) {
    auto t = std::make_unique<HeldTransport>();
    held = t.get();
    return Result<std::unique_ptr<transport::Transport>>(
        std::unique_ptr<transport::Transport>(std::move(t)));
  });
  if (!made.ok()) return nullptr;
  std::shared_ptr<Client> client = *made;
  client->Start();
  return client;
}

}  // namespace kandro::client::testsupport
