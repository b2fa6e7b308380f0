#include "sdk/transport/h3/h3_tracer.h"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "internal/logger/logger.h"

namespace kandro::transport::h3 {

namespace log = kandro::logger;

namespace {

// The number after `key` ("id=0x4", "offset=100") in a debug line.
std::optional<uint64_t> numberAfter(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  int base = 10;
  if (rest.substr(0, 2) == "0x") {
    rest.remove_prefix(2);
    base = 16;
  }
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v, base);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  return v;
}

std::string dropReason(std::string_view message) {
  if (message.find("could not decrypt") != std::string_view::npos) return "decryption_failure";
  if (message.find("duplicated packet number") != std::string_view::npos) return "duplicate";
  if (message.find("mismatched") != std::string_view::npos) return "connection_unknown";
  return "general";
}

// The adapter between a QUIC connection and the recorder.
class LibrarySink final : public quic::TraceSink {
 public:
  explicit LibrarySink(std::shared_ptr<ClientDebugRecorder> rec) : rec_(std::move(rec)) {}

  void libraryLine(std::string_view line, std::string_view inType, size_t inSize) override {
    if (auto ev = eventFromLibraryLine(line, inType, inSize)) rec_->RecordEvent(*ev);
  }

  void closed(std::optional<uint64_t> transportCode, bool application,
              std::string_view trigger) override {
    TraceEvent ev;
    ev.kind = TraceEvent::Kind::ConnectionClosed;
    if (transportCode) ev.transportError = transportErrorName(*transportCode);
    ev.applicationError = application;
    ev.trigger = std::string(trigger);
    rec_->RecordEvent(ev);
  }

 private:
  std::shared_ptr<ClientDebugRecorder> rec_;
};

}  // namespace

void ClientDebugRecorder::RecordEvent(const TraceEvent& event) const {
  switch (event.kind) {
    case TraceEvent::Kind::PacketSent:
      logBlockedFrames("sent", event.frames);
      break;
    case TraceEvent::Kind::PacketReceived:
      logBlockedFrames("received", event.frames);
      break;
    case TraceEvent::Kind::PacketDropped:
      log::S()->warn("quic client: DROPPED packet",
                     {log::str("label", label), log::str("conn", connID),
                      log::str("packet_type", event.packetType), log::uinteger("size", event.size),
                      log::str("reason", event.trigger)});
      break;
    case TraceEvent::Kind::ConnectionClosed: {
      std::string err = !event.transportError.empty() ? event.transportError
                        : event.applicationError      ? "application error"
                        : !event.trigger.empty()      ? event.trigger
                                                      : "unknown";
      log::S()->info("quic client: connection closed",
                     {log::str("label", label), log::str("conn", connID), log::str("err", err)});
      break;
    }
    case TraceEvent::Kind::Other:
      break;
  }
}

void ClientDebugRecorder::logBlockedFrames(std::string_view direction,
                                           const std::vector<TraceFrame>& frames) const {
  for (const auto& f : frames) {
    if (f.kind == TraceFrame::Kind::StreamDataBlocked) {
      log::S()->warn(
          "quic client: STREAM_DATA_BLOCKED (per-stream flow control)",
          {log::str("label", label), log::str("conn", connID), log::str("direction", direction),
           log::integer("stream_id", f.streamId), log::uinteger("maximum_stream_data", f.limit)});
    } else if (f.kind == TraceFrame::Kind::DataBlocked) {
      log::S()->warn("quic client: DATA_BLOCKED (connection-level flow control)",
                     {log::str("label", label), log::str("conn", connID),
                      log::str("direction", direction), log::uinteger("maximum_data", f.limit)});
    }
  }
}

std::string transportErrorName(uint64_t code) {
  static constexpr std::array<const char*, 17> names{"no_error",
                                                     "internal_error",
                                                     "connection_refused",
                                                     "flow_control_error",
                                                     "stream_limit_error",
                                                     "stream_state_error",
                                                     "final_size_error",
                                                     "frame_encoding_error",
                                                     "transport_parameter_error",
                                                     "connection_id_limit_error",
                                                     "protocol_violation",
                                                     "invalid_token",
                                                     "application_error",
                                                     "crypto_buffer_exceeded",
                                                     "key_update_error",
                                                     "aead_limit_reached",
                                                     "no_viable_path"};
  if (code < names.size()) return names[code];
  if (code >= 0x100 && code <= 0x1ff) return fmt::format("crypto_error_{:#x}", code);
  return "unknown";
}

std::optional<TraceEvent> eventFromLibraryLine(std::string_view line, std::string_view inType,
                                               size_t inSize) {
  // "I<time> 0x<cid> <category> ..." as the library prints its lines.
  std::array<std::string_view, 4> head;
  std::string_view rest = line;
  for (auto& part : head) {
    const size_t sp = rest.find(' ');
    part = rest.substr(0, sp);
    rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
  }
  const std::string_view category = head[2];
  if (category == "frm" && (head[3] == "tx" || head[3] == "rx")) {
    TraceFrame f;
    if (line.find(" STREAM_DATA_BLOCKED(") != std::string_view::npos) {
      f.kind = TraceFrame::Kind::StreamDataBlocked;
      f.streamId = static_cast<int64_t>(numberAfter(line, " id=").value_or(0));
    } else if (line.find(" DATA_BLOCKED(") != std::string_view::npos) {
      f.kind = TraceFrame::Kind::DataBlocked;
    } else {
      return std::nullopt;
    }
    f.limit = numberAfter(line, " offset=").value_or(0);
    TraceEvent ev;
    ev.kind = head[3] == "tx" ? TraceEvent::Kind::PacketSent : TraceEvent::Kind::PacketReceived;
    ev.frames.push_back(f);
    return ev;
  }
  if (category == "pkt" && inSize > 0) {
    // The message follows the category; the drop lines say "discarded",
    // "ignored" or "could not decrypt".
    const std::string_view message = line.substr(line.find(" pkt ") + 5);
    if (message.find("discard") == std::string_view::npos &&
        message.find("ignored") == std::string_view::npos &&
        message.find("could not decrypt") == std::string_view::npos) {
      return std::nullopt;
    }
    TraceEvent ev;
    ev.kind = TraceEvent::Kind::PacketDropped;
    ev.packetType = std::string(inType);
    ev.size = inSize;
    ev.trigger = dropReason(message);
    return ev;
  }
  return std::nullopt;
}

quic::TracerFactory newClientDebugTracer(const std::string& label) {
  return [label](bool isClient, const std::string& connID) -> std::shared_ptr<quic::TraceSink> {
    ClientDebugTrace trace(label, connID, isClient);
    if (!trace.SupportsSchemas(kQlogQuicSchema)) return nullptr;
    return std::make_shared<LibrarySink>(trace.AddProducer());
  };
}

}  // namespace kandro::transport::h3
