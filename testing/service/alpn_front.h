// One TCP port in front of two of the service's TLS listeners, so that the
// WebSocket and HTTP/2 transports can share the port their clients expect.
// Each connection's first TLS record (the ClientHello) is read; when its ALPN
// list offers "h2" the connection goes to the HTTP/2 listener, otherwise to
// the other one; from then on the bytes are copied both ways unchanged, so
// the TLS session runs end to end between the client and the listener.
//
// Thread safety: construct and destroy on one thread; the copying runs on the
// front's own io thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace kandro::testing {

// Whether the ClientHello at the start of `bytes` offers `protocol` in its
// ALPN extension: no value while the first record is still incomplete; false
// for anything that is not a well-formed ClientHello record.
std::optional<bool> clientHelloOffers(std::span<const uint8_t> bytes, std::string_view protocol);

class AlpnFront {
 public:
  // Listens on 127.0.0.1:`port`; throws boost::system::system_error when the
  // port cannot be bound.
  AlpnFront(uint16_t port, uint16_t h2Port, uint16_t otherPort);
  ~AlpnFront();
  AlpnFront(const AlpnFront&) = delete;
  AlpnFront& operator=(const AlpnFront&) = delete;

  uint16_t port() const { return port_; }

 private:
  class Conn;
  void accept();

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::ip::tcp::acceptor acceptor_;
  const uint16_t h2Port_, otherPort_;
  uint16_t port_ = 0;
  std::vector<std::weak_ptr<Conn>> conns_;  // io thread
  std::thread thread_;
};

}  // namespace kandro::testing
