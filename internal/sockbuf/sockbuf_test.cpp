#include "internal/sockbuf/sockbuf.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/ssl.hpp>

namespace kandro::sockbuf {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

int sendBuffer(int fd) {
  int v = 0;
  socklen_t len = sizeof(v);
  EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, &len), 0);
  return v;
}

// What Linux reports after a request of `bytes`: the request capped at
// net.core.wmem_max, doubled for bookkeeping. Nothing when the cap is unknown.
std::optional<int> expectedReadBack(int bytes) {
  std::ifstream in("/proc/sys/net/core/wmem_max");
  long max = 0;
  if (!(in >> max)) return std::nullopt;
  return 2 * static_cast<int>(std::min<long>(bytes, max));
}

struct TcpPair {
  asio::io_context io;
  tcp::socket client{io};
  tcp::socket server{io};

  TcpPair() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
  }
};

void expectSized(int fd, int requested) {
  if (auto want = expectedReadBack(requested)) {
    EXPECT_EQ(sendBuffer(fd), *want);
  } else {
    EXPECT_GE(sendBuffer(fd), requested / 2);
  }
}

TEST(SockbufTest, SizesTcpSocketForCallAndBulk) {
  TcpPair p;
  const int fd = p.client.native_handle();
  ASSERT_TRUE(ForCall(p.client, true));
  expectSized(fd, kCallSendBufferBytes);
  const int callSize = sendBuffer(fd);
  ASSERT_TRUE(ForCall(p.client, false));
  expectSized(fd, kBulkSendBufferBytes);
  EXPECT_GE(sendBuffer(fd), callSize);
  // The descriptor form does the same.
  ASSERT_TRUE(ForCall(fd, true));
  EXPECT_EQ(sendBuffer(fd), callSize);
}

TEST(SockbufTest, UnwrapsTlsStreamToTcp) {
  TcpPair p;
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  asio::ssl::stream<tcp::socket> tls(std::move(p.client), ctx);
  const int fd = tls.next_layer().native_handle();
  ASSERT_TRUE(ForCall(tls, true));
  expectSized(fd, kCallSendBufferBytes);
  ASSERT_TRUE(ForCall(&tls, false));
  expectSized(fd, kBulkSendBufferBytes);
}

TEST(SockbufTest, NonTcpAnswersFalseAndChangesNothing) {
  asio::io_context io;
  asio::ip::udp::socket udp(io, asio::ip::udp::endpoint(asio::ip::address_v4::loopback(), 0));
  const int before = sendBuffer(udp.native_handle());
  EXPECT_FALSE(ForCall(udp, true));
  EXPECT_FALSE(ForCall(udp.native_handle(), true));
  EXPECT_EQ(sendBuffer(udp.native_handle()), before);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int unixBefore = sendBuffer(pair[0]);
  EXPECT_FALSE(ForCall(pair[0], true));
  EXPECT_EQ(sendBuffer(pair[0]), unixBefore);
  close(pair[0]);
  close(pair[1]);

  EXPECT_FALSE(ForCall(-1, true));
  tcp::socket closed(io);
  EXPECT_FALSE(ForCall(closed, true));
  tcp::socket* none = nullptr;
  EXPECT_FALSE(ForCall(none, true));
  struct InMemory {
  } mem;
  EXPECT_FALSE(ForCall(mem, true));
}

}  // namespace
}  // namespace kandro::sockbuf
