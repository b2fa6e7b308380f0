// A group part on a hand-driven clock whose frames and messages are recorded
// instead of sent, so tests read the exact requests and bodies and answer
// them as the service would.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <set>

#include <nlohmann/json.hpp>

#include "internal/concurrency/task_group.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/capture_logger_for_test.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/groups/groups.h"

namespace kandro::client::testsupport {

struct GroupsRig {
  using json = nlohmann::json;
  struct Sent {
    frame::FrameType type = 0;
    uint8_t priority = 0;
    std::string payload;
  };

  GroupsRig() {
    std::tie(ctx, cancel) = concurrency::Context::withCancel(concurrency::Context::background());
  }
  ~GroupsRig() {
    cancel();
    groups.stop();
    timers.stop();
    tasks.joinAll();
  }

  // The n-th frame sent (0-based), waiting up to 10 s for it.
  Sent frameAt(size_t n) {
    std::unique_lock lk(mu);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return frames.size() > n; }))
        << "frame " << n << " never sent";
    return frames.size() > n ? frames[n] : Sent{};
  }
  size_t frameCount() {
    std::lock_guard lk(mu);
    return frames.size();
  }
  json requestAt(size_t n) { return json::parse(frameAt(n).payload); }
  // Answers request n with `fields` (ok unless told) under its req_id.
  void answer(size_t n, json fields) {
    json req = requestAt(n);
    fields["op"] = req["op"];
    fields["req_id"] = req["req_id"];
    if (!fields.contains("ok") && !fields.contains("error")) fields["ok"] = true;
    incoming(frame::FrameGroupOp, fields.dump());
  }
  void incoming(frame::FrameType type, const std::string& payload) {
    frame::Frame f;
    f.Type = type;
    f.Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
    if (type == frame::FrameGroupOp) groups.handleGroupOpReply(f);
    if (type == frame::FrameGroupMessage) groups.handleGroupMessage(f);
    if (type == frame::FrameGroupTyping) groups.handleGroupTyping(f);
  }
  // Group messages delivered to the app, waiting until there are `n`.
  std::vector<GroupMessage> deliveredAtLeast(size_t n) {
    std::unique_lock lk(mu);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return delivered.size() >= n; }));
    return delivered;
  }
  void listen() {
    groups.OnGroupMessage([this](const GroupMessage& m) {
      std::lock_guard lk(mu);
      delivered.push_back(m);
      cv.notify_all();
    });
    groups.OnGroupOpReply([this](frame::GroupOpPayload p) {
      std::lock_guard lk(mu);
      appReplies.push_back(std::move(p));
      cv.notify_all();
    });
  }

  concurrency::ManualClock clock;
  concurrency::TimerQueue timers{clock};
  concurrency::TaskGroup tasks;
  concurrency::Context ctx;
  concurrency::CancelFunc cancel;
  std::shared_ptr<CaptureLogger> log = std::make_shared<CaptureLogger>();
  std::atomic<bool> usable{true};
  ReceiveDedup dedup{clock};
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Sent> frames;                                   // guarded by mu
  std::vector<std::pair<std::string, std::string>> messages;  // (kind, body), guarded by mu
  std::set<std::string> sentHere;                             // guarded by mu
  std::vector<GroupMessage> delivered;                        // guarded by mu
  std::vector<frame::GroupOpPayload> appReplies;              // guarded by mu
  std::shared_ptr<DeviceKeyManager> keys;                     // set before frames arrive
  std::atomic<bool> serverEncryptedGroups{true};
  struct Plain {
    std::string to, kind, body;
  };
  std::vector<Plain> plain;  // unsealed control messages, guarded by mu
  Groups groups{GroupsEnv{
      log, clock, timers, ctx, [this] { return usable.load(); },
      [] { return std::string("alice"); },
      [this](frame::FramePtr f) {
        std::lock_guard lk(mu);
        frames.push_back({f->Type, f->GetPriority(), std::string(f->Payload.text())});
        cv.notify_all();
        return okStatus();
      },
      [this](const std::string&, const std::string& kind,
             std::span<const uint8_t> body) -> Result<std::string> {
        std::lock_guard lk(mu);
        messages.emplace_back(kind, std::string(body.begin(), body.end()));
        return std::string("m-") + std::to_string(messages.size());
      },
      [this](const std::string& id) {
        std::lock_guard lk(mu);
        return sentHere.count(id) > 0;
      },
      [this](const std::string& id) { return dedup.checkAndMarkRecent(id); },
      [this](std::string name, std::function<void()> work) {
        return tasks.spawn(std::move(name), std::move(work));
      },
      [this] { return keys; }, [this] { return serverEncryptedGroups.load(); },
      [this](const std::string& to, const std::string& kind, std::span<const uint8_t> body) {
        std::lock_guard lk(mu);
        plain.push_back({to, kind, std::string(body.begin(), body.end())});
        return okStatus();
      }}};
};

}  // namespace kandro::client::testsupport
