// The WebSocket connection's batched writes against the loopback service over
// real TLS sockets.
#include "sdk/transport/ws/ws_connection.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <array>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/tls_context.h"
#include "testing/service/test_service.h"

namespace kandro::transport::ws {
namespace {

using std::chrono::seconds;
using Records = std::vector<kandro::testing::ConnectionRecord>;

// Bytes in the socket's send queue that the kernel has not sent yet.
int unsentBytes(int fd) {
  int n = -1;
  if (::ioctl(fd, SIOCOUTQNSD, &n) != 0) return -1;
  return n;
}

class WsConnectionTest : public ::testing::Test {
 protected:
  WsConnectionTest() : work_(boost::asio::make_work_guard(io_)) {
    ioThread_ = std::thread([this] { io_.run(); });
  }
  ~WsConnectionTest() override {
    for (auto& c : conns_) c->closeSocket();
    work_.reset();
    io_.stop();
    ioThread_.join();
  }

  std::shared_ptr<WsConnection> dial() {
    auto hostPort = splitHostPort(service_.wsAddr());
    if (!hostPort.ok()) return nullptr;
    WsConnection::DialParams p;
    p.host = hostPort->first;
    p.port = hostPort->second;
    p.tls.InsecureSkipVerify = true;
    p.timeout = seconds(5);
    p.readLimit = 1 << 21;
    auto tls = makeClientTlsContext(p.tls);
    if (!tls.ok()) return nullptr;
    auto conn = WsConnection::dial(io_, *tls, p);
    if (!conn.ok()) return nullptr;
    conns_.push_back(*conn);
    return *conn;
  }

  kandro::testing::TestService service_{kandro::testing::ServiceOptions{}};
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread ioThread_;
  std::vector<std::shared_ptr<WsConnection>> conns_;
};

// Small messages written together leave the socket as soon as their batch is
// written: nothing of a batch waits in the kernel for later writes, whether
// the go then ends, goes on with another batch or waits for more. Each
// message reaches the service once and in order.
TEST_F(WsConnectionTest, BatchedWritesHoldNothingBackOnceWritten) {
  struct Case {
    const char* name;
    std::vector<size_t> batches;  // messages in each batch of one go
    bool waitsAfter;              // the go waits for more once they are written
  };
  const std::array cases = {
      Case{"one message", {1}, false},
      Case{"one batch", {12}, false},
      Case{"batches of one go", {12, 1, 5}, false},
      Case{"a go that waits for more", {12, 3}, true},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    auto conn = dial();
    ASSERT_NE(conn, nullptr);
    ASSERT_TRUE(service_.core().waitUntil([&](const Records& r) { return r.size() == k + 1; }));

    std::vector<std::vector<uint8_t>> encoded;
    std::vector<std::vector<std::span<const uint8_t>>> batches;
    for (size_t n : c.batches) {
      for (size_t i = 0; i < n; ++i) {
        const auto id = static_cast<uint32_t>(encoded.size() + 1);
        encoded.push_back(kandro::testing::encodeFrame(frame::FrameData, 4, id, "small"));
      }
    }
    size_t at = 0;
    for (size_t n : c.batches) {
      batches.emplace_back();
      for (size_t i = 0; i < n; ++i) batches.back().emplace_back(encoded[at++]);
    }

    // Looked at on the io thread each time a batch has been written, before
    // anything else can be.
    std::vector<int> unsent;
    size_t nextBatch = 1;
    std::promise<void> waiting;
    std::promise<WsConnection::WriteOutcome> done;
    const int fd = conn->nativeHandle();
    conn->startWriteBatch(
        batches[0], seconds(10),
        [&]() -> WsConnection::Refilled {
          unsent.push_back(unsentBytes(fd));
          if (nextBatch < batches.size()) return {batches[nextBatch++]};
          if (!c.waitsAfter) return {};
          waiting.set_value();
          return {WsConnection::MessageList{}, true};
        },
        [&](WsConnection::WriteOutcome out) {
          // A waiting go ends with the abort, once the socket is shut.
          if (!c.waitsAfter) unsent.push_back(unsentBytes(fd));
          done.set_value(std::move(out));
        });
    if (c.waitsAfter) {
      ASSERT_EQ(waiting.get_future().wait_for(seconds(20)), std::future_status::ready);
      ASSERT_TRUE(service_.core().waitUntil(
          [&](const Records& r) { return r[k].frames.size() == encoded.size(); }, seconds(20)));
      conn->closeSocket();  // a waiting go ends with everything written
    }
    auto outcome = done.get_future();
    ASSERT_EQ(outcome.wait_for(seconds(20)), std::future_status::ready);
    const WsConnection::WriteOutcome out = outcome.get();
    EXPECT_TRUE(out.status.ok()) << out.status.message();
    EXPECT_EQ(out.written, c.batches.back());

    // One look after each batch, and one at the end of a go that ends.
    EXPECT_EQ(unsent, std::vector<int>(c.batches.size() + (c.waitsAfter ? 0 : 1), 0));
    ASSERT_TRUE(service_.core().waitUntil(
        [&](const Records& r) { return r[k].frames.size() == encoded.size(); }, seconds(20)));
    const auto frames = service_.core().snapshot()[k].frames;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].streamId, i + 1);
  }
}

}  // namespace
}  // namespace kandro::transport::ws
