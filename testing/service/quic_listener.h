// The raw QUIC side of the loopback service: UDP on 127.0.0.1:<port>, ALPN
// "h3", the 9-byte preface and 4-byte length records on the client's stream,
// one encoded frame per datagram. Routing and records go through ServiceCore
// like the other listeners; received datagrams are recorded and, while echo
// is on (the default), sent back to their sender. Answers an unknown QUIC
// version with a version negotiation packet.
//
// It runs its own io thread. Test controls misbehave on purpose: raw stream
// bytes, datagrams from the service, closing a connection.
//
// Thread safety: every operation may be called from any thread except the
// listener's own io thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "testing/service/listener.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/service_core.h"

namespace kandro::testing {

class QuicListener : public Listener {
 public:
  // Writes `bytes` as they are on the connection's stream.
  virtual void sendRaw(uint64_t id, std::vector<uint8_t> bytes) = 0;
  // Sends one datagram (an encoded frame) to the connection.
  virtual void sendDatagram(uint64_t id, std::vector<uint8_t> bytes) = 0;
  // Closes the connection with application error 0 and `reason`.
  virtual void closeConnection(uint64_t id, const std::string& reason) = 0;
  virtual void setEchoDatagrams(bool on) = 0;
  // Datagrams received so far, over all connections.
  virtual uint64_t datagramsReceived() const = 0;
  // The reason of the last connection close a client sent, per connection.
  virtual std::string peerCloseReason(uint64_t id) const = 0;

  // For benchmarks: while not Off, stream records skip the service's routing
  // and records, so that only the transport's own cost is measured. Sink
  // counts their bytes; Echo also sends each record back to its sender as it
  // came. Set it after the client's session is open.
  enum class Direct { Off, Sink, Echo };
  virtual void setDirect(Direct mode) = 0;
  // Waits until the records taken in direct mode hold at least `bytes`
  // bytes (length prefixes included), at most `limit`; answers the count.
  virtual uint64_t waitDirectBytes(uint64_t bytes, std::chrono::milliseconds limit) = 0;
};

// On `port` (0: an ephemeral one); throws boost::system::system_error when it
// cannot be bound.
std::unique_ptr<Listener> makeQuicListener(const PemIdentity& identity, ServiceCore& core,
                                           uint16_t port = 0);

}  // namespace kandro::testing
