// The debug tracing hook of a Connection: what the QUIC library reports
// about one connection, for a tracer to turn into log lines.
//
// Thread safety: a sink is called with the connection's mutex held, on the
// thread that drives the connection (the io thread, or the thread of
// `close`); it must not call back into the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kandro::transport::quic {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // One debug line of the QUIC library. While a received packet is being
  // processed, `inType` and `inSize` describe it ("" and 0 otherwise).
  virtual void libraryLine(std::string_view line, std::string_view inType, size_t inSize) = 0;
  // The connection ended: with a transport error code, with an application
  // error, or otherwise; `trigger` names why ("" when unknown).
  virtual void closed(std::optional<uint64_t> transportCode, bool application,
                      std::string_view trigger) = 0;
};

// Makes the sink of one new connection from (is client, connection ID as hex).
using TracerFactory =
    std::function<std::shared_ptr<TraceSink>(bool isClient, const std::string& connID)>;

}  // namespace kandro::transport::quic
