// The QUIC debug tracer of the HTTP/3 transport, switched on by the
// environment variable KANDRO_QUIC_DEBUG_TRACER: per connection it logs the
// events that explain stalls (dropped packets, flow-control blocking in
// either direction) and why the connection closed. Lines go through the SDK
// logger; nothing is written to files.
//
// The recorder works on events of the qlog QUIC schema; `newClientDebugTracer`
// plugs it into a QUIC connection by turning the library's debug lines into
// such events.
//
// Thread safety: traces and recorders never change after creation; events may
// arrive on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/transport/quic/quic_trace.h"

namespace kandro::transport::h3 {

inline constexpr std::string_view kQlogQuicSchema = "urn:ietf:params:qlog:events:quic-12";

struct TraceFrame {
  enum class Kind { Other, StreamDataBlocked, DataBlocked };
  Kind kind = Kind::Other;
  int64_t streamId = 0;
  uint64_t limit = 0;
};

struct TraceEvent {
  enum class Kind { PacketSent, PacketReceived, PacketDropped, ConnectionClosed, Other };
  Kind kind = Kind::Other;
  std::vector<TraceFrame> frames;  // sent and received packets
  std::string packetType;          // dropped packets
  uint64_t size = 0;               // dropped packets: raw length
  std::string trigger;             // drop reason, or close trigger
  std::string transportError;      // closed with a transport error: its name
  bool applicationError = false;   // closed with an application error
};

class ClientDebugRecorder {
 public:
  ClientDebugRecorder(std::string label, std::string connID)
      : label(std::move(label)), connID(std::move(connID)) {}
  void RecordEvent(const TraceEvent& event) const;
  void Close() const {}
  void logBlockedFrames(std::string_view direction, const std::vector<TraceFrame>& frames) const;

  const std::string label;
  const std::string connID;
};

class ClientDebugTrace {
 public:
  ClientDebugTrace(std::string label, std::string connID, bool isClient)
      : label(std::move(label)), connID(std::move(connID)), isClient(isClient) {}
  bool SupportsSchemas(std::string_view schema) const { return schema == kQlogQuicSchema; }
  std::shared_ptr<ClientDebugRecorder> AddProducer() const {
    return std::make_shared<ClientDebugRecorder>(label, connID);
  }

  const std::string label;
  const std::string connID;
  const bool isClient;
};

// The RFC 9000 name of a transport error code ("crypto_error_0x1NN" for TLS
// alerts, "unknown" for codes without a name).
std::string transportErrorName(uint64_t code);

// The event a QUIC library debug line stands for, if any: a blocking frame
// sent or received, or a received packet that was dropped (`inType` and
// `inSize` describe the packet being processed).
std::optional<TraceEvent> eventFromLibraryLine(std::string_view line, std::string_view inType,
                                               size_t inSize);

// The tracer factory installed in the QUIC settings, labelled with the
// transport's address.
quic::TracerFactory newClientDebugTracer(const std::string& label);

}  // namespace kandro::transport::h3
