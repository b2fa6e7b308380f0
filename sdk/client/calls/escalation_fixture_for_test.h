// A call connection's surroundings for its tests: the loopback service (users
// alice and bob), a manual clock with its timer queue, a task group, a
// capturing logger and the env that makes WebSocket, gRPC and QUIC
// connections and opens the media-only session on them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/concurrency/task_group.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/call_handshake.h"
#include "sdk/client/calls/escalated_transport.h"
#include "sdk/transport/factory/create_transport.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "testing/service/test_service.h"

namespace kandro::client {

using namespace std::chrono_literals;
using transport::testutil::CapturingLogger;

// An address where nothing listens.
inline constexpr const char* kNowhere = "127.0.0.1:1";

class EscalationFixture : public ::testing::Test {
 protected:
  EscalationFixture() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee", "e2ee_call"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~EscalationFixture() override {
    timers.stop();
    tasks.joinAll();
  }

  EscalationEnv env(const std::string& token = "tok-a") {
    return envFor(token, [this](frame::FramePtr f) {
      std::lock_guard lk(mu);
      heard.push_back(f->Type);
    });
  }
  // The env of a call connection authenticating with `token`, whose media
  // frames go to `media`.
  EscalationEnv envFor(const std::string& token, std::function<void(frame::FramePtr)> media) {
    EscalationEnv e;
    e.clock = &clock;
    e.logger = log;
    e.timers = &timers;
    e.makeTransport =
        [this, token](const std::string& mode,
                      const std::string& addr) -> Result<std::unique_ptr<transport::Transport>> {
      if (gate) gate->wait();
      transport::Options o;
      o.Addr = addr;
      o.Token = token;
      o.Insecure = true;
      o.Mode = mode;
      o.ForCall = true;
      o.Timeout = 10s;
      return transport::CreateTransport(o);
    };
    e.handshake = [this, token, media](EscalatedTransport& et, transport::Transport& tp) {
      CallHandshakeEnv h;
      h.clock = &clock;
      h.logger = log;
      h.freshToken = [token] { return token; };
      h.e2ee = [] { return true; };
      auto keep = [this](frame::FramePtr f) {
        std::lock_guard lk(mu);
        heard.push_back(f->Type);
      };
      h.incoming = keep;
      h.deliver = keep;
      h.keyframeRequest = keep;
      h.mediaFeedback = keep;
      h.offerMedia = [media](frame::FramePtr& f) {
        media(std::move(f));
        return true;
      };
      h.matchesDrainWait = [&et](uint32_t id) { return et.matchesDrainWait(id); };
      return performCallHandshake(tp, h);
    };
    e.spawn = [this](std::string name, std::function<void()> work) {
      return tasks.spawn(std::move(name), std::move(work));
    };
    e.idleClosed = [this](const std::string&, const EscalatedTransport&) { idleClosed = true; };
    return e;
  }
  // The service's address for "ws"; nowhere for the other modes.
  EscalatedTransport::AddrFor onlyWs() {
    return [this](const std::string& mode) {
      return mode == "ws" ? service->wsAddr() : std::string(kNowhere);
    };
  }
  std::vector<testing::ConnectionRecord> mediaSessions() {
    std::vector<testing::ConnectionRecord> out;
    for (auto& r : service->core().snapshot()) {
      if (r.mediaOnly) out.push_back(r);
    }
    return out;
  }

  concurrency::ManualClock clock;
  concurrency::TimerQueue timers{clock};
  concurrency::TaskGroup tasks{[](std::string_view, std::string_view) {}};
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::unique_ptr<testing::TestService> service;
  std::optional<concurrency::Signal> gate;
  std::atomic<bool> idleClosed{false};
  std::mutex mu;
  std::vector<frame::FrameType> heard;
};

}  // namespace kandro::client
