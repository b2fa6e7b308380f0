// A client on a recording transport for the profile, contacts, room, push and
// moderation tests: it can play the server's HELLO, inject answers, and read
// back the frames the client wrote, filtered by type.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/event_list_for_test.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client::testsupport {

struct ProfileFixture {
  explicit ProfileFixture(std::shared_ptr<logger::Logger> log = nullptr) {
    if (!log) log = std::make_shared<logger::SilentLogger>();
    auto c = newClientWith({WithToken("tok"), WithLogger(log),
                            [this](Options& o) {
                              o.clock = &clock;
                              o.AutoResync = false;
                            }},
                           [this](const transport::Options&) {
                             auto t = std::make_unique<RecordingTransport>();
                             rec = t.get();
                             return Result<std::unique_ptr<transport::Transport>>(std::move(t));
                           });
    client = *c;
    client->Start();
  }
  ~ProfileFixture() { (void)client->Close(); }

  void deliver(frame::FrameType type, const std::string& payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    rec->deliver(std::move(f));
  }
  // The server's HELLO with these features (a JSON list) and moderation
  // account.
  void hello(const std::string& features, const std::string& moderation = "") {
    deliver(frame::FrameHello,
            R"({"features":)" + features + R"(,"moderation":")" + moderation + R"("})");
  }

  // Waits until `n` frames of the listed types were written and returns them
  // in order.
  std::vector<Written> written(const std::vector<frame::FrameType>& types, size_t n) {
    std::vector<Written> out;
    std::unique_lock lk(rec->mu);
    const bool ok = rec->cv.wait_for(lk, std::chrono::seconds(20), [&] {
      out.clear();
      for (const auto& w : rec->written) {
        for (auto t : types) {
          if (w.type == t) out.push_back(w);
        }
      }
      return out.size() >= n;
    });
    EXPECT_TRUE(ok) << "waited for " << n << " frames, saw " << out.size();
    return out;
  }

  concurrency::ManualClock clock;
  std::shared_ptr<Client> client;
  RecordingTransport* rec = nullptr;
};

using EventLog = EventList;

}  // namespace kandro::client::testsupport
