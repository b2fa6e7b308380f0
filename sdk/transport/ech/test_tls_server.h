// A TLS server on 127.0.0.1 for tests, with a self-signed certificate made at
// start. It records what clients offered (server name, application
// protocols) and counts completed handshakes. In silent mode it accepts TCP
// connections and never answers, so a client's handshake hangs until the
// client gives up.
//
// Thread safety: the accessors may be called from any thread; the server runs
// on a thread of its own, stopped and joined by the destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kandro::transport::testing {

class TestTlsServer {
 public:
  enum class Mode { Tls, Silent };

  explicit TestTlsServer(Mode mode = Mode::Tls);
  ~TestTlsServer();
  TestTlsServer(const TestTlsServer&) = delete;
  TestTlsServer& operator=(const TestTlsServer&) = delete;

  uint16_t port() const { return port_; }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

  int accepted() const;
  // Waits (up to `timeout`) until at least `n` connections were accepted.
  bool waitAccepted(int n, std::chrono::seconds timeout = std::chrono::seconds(10)) const;
  // Waits (up to `timeout`) until at least `n` handshakes completed.
  bool waitHandshakes(int n, std::chrono::seconds timeout = std::chrono::seconds(10)) const;
  // The server name and the protocols offered in the last client hello.
  std::string lastServerName() const;
  std::vector<std::string> lastAlpn() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
uint16_t closedPort();

}  // namespace kandro::transport::testing
