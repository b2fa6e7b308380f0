// The frames that open and keep a session: ROUTE, the server's HELLO, error
// frames, delivery receipts.
#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/base64.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;
using json = nlohmann::json;

void Client::handleIncoming(frame::FramePtr f) {
  if (!f) return;
  try {
    switch (f->Type) {
      case frame::FrameRoute:
        handleRoute(*f);
        break;
      case frame::FrameHello:
        handleServerHello(*f);
        break;
      case frame::FrameError:
        handleError(*f);
        break;
      case frame::FrameDeliveryReceipt:
        handleDeliveryReceipt(*f);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    logger_->error("panic in frame handler", {log::str("recovered", e.what())});
  }
  // `f` goes back to the frame pool here, whatever the dispatch did.
}

void Client::takeECHConfig(const std::string& text) {
  if (text.empty()) {
    ech_->Replace({});
    return;
  }
  auto bytes = frame::base64Decode(text);
  if (!bytes) {
    logger_->warn("ECH config list in ROUTE does not decode",
                  {log::str("err", "illegal base64 data")});
    ech_->Replace({});
    return;
  }
  ech_->Replace(*bytes);
}

void Client::handleRoute(const frame::Frame& f) {
  json route = json::parse(f.Payload.text(), nullptr, false);
  if (route.is_object()) {
    auto text = [&](const char* key) {
      auto it = route.find(key);
      return it != route.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    takeECHConfig(text("ech"));
    std::string peer = text("peerId"), resume = text("resumeToken");
    std::unique_lock lk(mu_);
    if (!peer.empty()) selfID_ = peer;
    if (!resume.empty()) resumeToken_ = resume;
  }
  // An unreadable ROUTE still opens the session.
  deliverHandshake(Error());

  if (auto h = hooks_.onConnect.get()) safeGo("onConnect", h);
  const int told = sentAppState_.exchange(0);
  safeGo("afterConnect", [this, told] { afterConnect(told); });
}

void Client::afterConnect(int toldDuringHandshake) {
  const bool background = appBackground_.load();
  if (toldDuringHandshake != (background ? 2 : 1)) {
    if (Status s = sendAppState(background); !s.ok()) {
      logger_->warn("app state send failed", {log::err(s)});
    }
  }
  // The history catch-up request arrives with the resync machinery.
}

void Client::handleServerHello(const frame::Frame& f) {
  json hello = json::parse(f.Payload.text(), nullptr, false);
  if (!hello.is_object()) return;
  std::vector<std::string> features;
  if (auto it = hello.find("features"); it != hello.end() && it->is_array()) {
    for (const auto& v : *it) {
      if (v.is_string()) features.push_back(v.get<std::string>());
    }
  }
  auto has = [&](std::string_view name) {
    return std::find(features.begin(), features.end(), name) != features.end();
  };
  serverGroups_.store(has("groups"));
  serverKeyframes_.store(has("keyframe_request"));
  serverFeedback_.store(has("media_feedback"));
  serverAvatarColor_.store(has("avatar_color"));
  serverProfileMedia_.store(has("profile_media"));
  serverBlockList_.store(has("block_list"));
  serverE2EE_.store(has("e2ee"));
  serverE2EECall_.store(has("e2ee_call"));
  serverE2EEGroup_.store(has("e2ee_group"));
  frame::HelloLimits limits;
  if (auto it = hello.find("limits"); it != hello.end() && it->is_object()) {
    auto decoded = frame::decodeJson<frame::HelloLimits>(it->dump());
    if (decoded.ok()) limits = *decoded;
  }
  std::string moderation;
  if (auto it = hello.find("moderation"); it != hello.end() && it->is_string()) {
    moderation = it->get<std::string>();
  }
  {
    std::lock_guard lk(serverMu_);
    serverLimits_ = limits;
    serverModeration_ = moderation;
  }
  serverHelloSeen_.store(true);
}

void Client::handleError(const frame::Frame& f) {
  json err = json::parse(f.Payload.text(), nullptr, false);
  int64_t original = 0;
  std::string message;
  if (err.is_object()) {
    if (auto it = err.find("original_type"); it != err.end() && it->is_number_integer()) {
      original = it->get<int64_t>();
    }
    if (auto it = err.find("message"); it != err.end() && it->is_string()) {
      message = it->get<std::string>();
    }
  }
  if (original > 0 && original <= 0xFFFF &&
      frame::isOpErrorType(static_cast<frame::FrameType>(original))) {
    if (auto h = hooks_.onOperationError.get()) {
      safeGo("onOperationError",
             [h, original, message] { h(static_cast<frame::FrameType>(original), message); });
    }
    return;
  }
  std::shared_ptr<concurrency::BoundedQueue<Error>> waiting;
  {
    std::shared_lock lk(mu_);
    waiting = handshakeWaitCh_;
  }
  if (waiting) {
    (void)waiting->tryPush(
        errors::withCauses(fmt::format("{}: {}", ErrHandshakeRejected.message(), f.Payload.text()),
                           {ErrHandshakeRejected}));
  }
}

void Client::handleDeliveryReceipt(const frame::Frame& f) {
  auto receipt = frame::decodeJson<frame::DeliveryReceipt>(f.Payload.text());
  if (!receipt.ok() || receipt->MessageID.empty()) return;
  outbox_.ack(receipt->MessageID);
  if (auto h = hooks_.onMessageSent.get()) {
    safeGo("onMessageSent", [h, id = receipt->MessageID] { h(id); });
  }
}

}  // namespace kandro::client
