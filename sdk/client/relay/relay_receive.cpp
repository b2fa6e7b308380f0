// Receiving swarm events (types 48 to 58) and relayed external-protocol
// packets (59, 60). A frame is looked at only while its listener is set; it
// is then handled on a background task of its own, with a copy.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_document.h"
#include "pkg/mavlink/batch_records.h"
#include "pkg/mavlink/envelope.h"
#include "sdk/client/core/frame_copy.h"
#include "sdk/client/relay/relay.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// The agent a swarm payload concerns: agent_id, else observer_id. Empty (and
// a warning) when the payload is not an object with text members there.
std::string agroExtractAgentID(std::string_view payload, logger::Logger& logger) {
  const auto doc = frame::parseJsonDocument(payload);
  std::string agent, observer;
  auto member = [&](const char* key, std::string& out) {
    auto it = doc->find(key);
    if (it == doc->end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!doc || !doc->is_object() || !member("agent_id", agent) || !member("observer_id", observer)) {
    logger.warn("agroExtractAgentID: decode failed",
                {log::str("err",
                          "swarm payload is not an object with text agent_id and "
                          "observer_id")});
    return {};
  }
  return agent.empty() ? observer : agent;
}

}  // namespace

void Relay::AddOnSwarmEvent(std::function<void(const SwarmEvent&)> h) {
  hooks_.onSwarmEvent.set(std::move(h));
}

void Relay::AddOnExternalProtocolEvent(std::function<void(const ExternalProtocolEvent&)> h) {
  hooks_.onExternalProtocolEvent.set(std::move(h));
}

void Relay::handOffRelayFrame(const frame::Frame& f) {
  if (frame::isSwarmEvent(f.Type)) {
    if (!hooks_.onSwarmEvent.get()) return;
    safeGo("handleSwarmFrame", [this, copy = frameCopy(f)] { handleSwarmFrame(*copy); });
    return;
  }
  if (f.Type == frame::FrameExternalProtocol || f.Type == frame::FrameExternalProtocolBatch) {
    if (!hooks_.onExternalProtocolEvent.get()) return;
    safeGo("handleExternalProtocolFrame",
           [this, copy = frameCopy(f)] { handleExternalProtocolFrame(*copy); });
  }
}

void Relay::handleSwarmFrame(const frame::Frame& f) {
  auto h = hooks_.onSwarmEvent.get();
  if (!h) return;
  SwarmEvent ev;
  ev.Type = f.Type;
  ev.AgentID = agroExtractAgentID(f.Payload.text(), *logger_);
  ev.Raw.assign(f.Payload.bytes().begin(), f.Payload.bytes().end());
  h(ev);
}

void Relay::handleExternalProtocolFrame(const frame::Frame& f) {
  auto h = hooks_.onExternalProtocolEvent.get();
  if (!h) return;
  auto env = mavlink::parseEnvelope(f.Payload.bytes());
  if (!env.ok()) {
    if (errors::is(env.error(), mavlink::ErrMissingSeparator)) {
      logger_->warn("external protocol frame: missing RS separator",
                    {log::uinteger("type", f.Type)});
    } else {
      logger_->warn("external protocol frame: bad envelope header",
                    {log::str("err", env.error().message())});
    }
    return;
  }
  auto deliver = [&](std::span<const uint8_t> packet) {
    ExternalProtocolEvent ev;
    ev.ProtocolID = env->header.ProtocolID;
    ev.SwarmID = env->header.SwarmID;
    ev.AgentID = env->header.AgentID;
    ev.Ext = f.Ext;
    ev.Raw.assign(packet.begin(), packet.end());
    h(ev);
  };
  if (f.Type == frame::FrameExternalProtocolBatch) {
    // The packets of one batch reach the listener in order, on this task.
    for (auto packet : mavlink::splitBatchRaw(env->body)) deliver(packet);
  } else {
    deliver(env->body);
  }
}

}  // namespace kandro::client
