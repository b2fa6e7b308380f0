// The client's HTTP/3 framing against a server we did not write: the example
// server of the QUIC library (Debian package ngtcp2-server), when installed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sdk/transport/h3/h3_client_conn.h"
#include "sdk/transport/quic/quic_dial.h"
#include "testing/service/self_signed_cert.h"

extern char** environ;

namespace kandro::transport::h3 {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kServer = "/usr/sbin/gtlsserver";

uint16_t freeUdpPort() {
  boost::asio::io_context io;
  boost::asio::ip::udp::socket s(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return s.local_endpoint().port();
}

TEST(H3External, GetFromTheLibraryExampleServer) {
  if (!fs::exists(kServer)) GTEST_SKIP() << "ngtcp2-server is not installed";
  const fs::path dir = fs::temp_directory_path() / ("h3-external-" + std::to_string(getpid()));
  fs::create_directories(dir / "htdocs");
  const auto identity = testing::makeSelfSignedIdentity();
  std::ofstream(dir / "key.pem") << identity.privateKeyPem;
  std::ofstream(dir / "cert.pem") << identity.certificatePem;
  std::ofstream(dir / "htdocs" / "hello.txt") << "hello over h3\n";

  const std::string port = std::to_string(freeUdpPort());
  const std::string htdocs = "--htdocs=" + (dir / "htdocs").string();
  const std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
  std::vector<std::string> args{kServer, "-q", htdocs, "127.0.0.1", port, key, cert};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, kServer, nullptr, nullptr, argv.data(), environ), 0);

  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread ioThread([&] { io.run(); });
  TlsSettings tls;
  tls.InsecureSkipVerify = true;
  tls.NextProtos = {"h3"};
  // The server needs a moment to bind its port: dial until it answers.
  auto [ctx, cancel] =
      concurrency::Context::withTimeout(concurrency::Context::background(), seconds(20));
  std::shared_ptr<quic::Connection> conn;
  while (!conn && !ctx.done()) {
    auto c = quic::dialQUIC(ctx, io, "127.0.0.1:" + port, tls, h3ConnConfig());
    if (c.ok()) conn = *c;
  }
  ASSERT_TRUE(conn) << "the server never answered";
  auto h3conn = H3ClientConn::start(conn);
  ASSERT_TRUE(h3conn.ok()) << h3conn.error().message();
  HttpRequest req;
  req.method = "GET";
  req.authority = "127.0.0.1:" + port;
  req.path = "/hello.txt";
  auto resp = (*h3conn)->roundTrip(req, ctx);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(resp->status, 200);
  auto body = readBody(*resp->body, 1024, ctx);
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(std::string(body->begin(), body->end()), "hello over h3\n");
  EXPECT_TRUE((*h3conn)->settingsArrived().released());
  resp->body->close();
  (*h3conn)->close("done");
  cancel();

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  h3conn->reset();
  conn.reset();
  work.reset();
  io.stop();
  ioThread.join();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kandro::transport::h3
