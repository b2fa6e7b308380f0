// The WebSocket side of the loopback service: wss://127.0.0.1:<port>/ws, one
// frame per message, with controls that tests use to misbehave on purpose
// (close with a status, drop the TCP connection, stop reading so pings go
// unanswered, send raw messages, refuse new connections), and a direct-echo
// mode for benchmarks that shows the client transport's own cost.
//
// Thread safety: every operation may be called from any thread; the socket
// work runs on the io_context given at construction.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "testing/service/service_core.h"

namespace kandro::testing {

class WsServerSession;

class WsListener {
 public:
  WsListener(boost::asio::io_context& io, boost::asio::ssl::context& tls, ServiceCore& core);
  ~WsListener();

  uint16_t port() const { return port_; }

  void closeConnection(uint64_t id, uint16_t code);
  void dropConnection(uint64_t id);
  void pauseReading(uint64_t id, bool paused);
  void sendRaw(uint64_t id, std::vector<uint8_t> bytes, bool text);
  // While on, every message other than HELLO and AUTH goes straight back to
  // its sender unchanged, as a binary message, without being routed or
  // recorded; HELLO and AUTH are still answered so that sessions open.
  void setDirectEcho(bool on) { directEcho_.store(on); }
  // Closes the listening socket (new dials are refused) or opens it again on
  // the same port.
  void stopAccepting();
  void resumeAccepting();
  void shutdown();

 private:
  void openAcceptor();
  void accept();
  std::shared_ptr<WsServerSession> find(uint64_t id);

  boost::asio::io_context& io_;
  boost::asio::ssl::context& tls_;
  ServiceCore& core_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  uint16_t port_ = 0;
  std::atomic<uint64_t> nextId_{0};
  std::atomic<bool> directEcho_{false};
  std::mutex mu_;
  std::map<uint64_t, std::weak_ptr<WsServerSession>> sessions_;
};

}  // namespace kandro::testing
