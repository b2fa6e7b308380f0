// The socket hook against a real grpc++ channel: grpc reports its client
// socket, call mode sizes it at connect time and later switches resize it.
#include "sdk/transport/grpc/grpc_socket_hook.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/support/channel_arguments.h>

#include "internal/sockbuf/sockbuf.h"
#include "sdk/transport/grpc/grpc_credentials.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

int sendBuffer(int fd) {
  int v = 0;
  socklen_t len = sizeof(v);
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &v, &len) != 0) return -1;
  return v;
}

TEST(GrpcSocketHookTest, CallModeSizesTheChannelsSocket) {
  testing::TestService service(testing::ServiceOptions{});
  auto state = std::make_shared<RawConnState>(true);
  grpc::ChannelArguments args;
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  args.SetSocketMutator(makeSocketMutator(state));
  {
    auto channel =
        grpc::CreateCustomChannel(service.addrFor("grpc"), channelCredentials(nullptr, true), args);
    ASSERT_TRUE(
        channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(20)));
    const int fd = state->fd();
    ASSERT_GE(fd, 0);
    // Linux reports twice the size that was set.
    EXPECT_EQ(sendBuffer(fd), 2 * sockbuf::kCallSendBufferBytes);
    state->setCallMode(false);
    EXPECT_GT(sendBuffer(fd), 2 * sockbuf::kCallSendBufferBytes);
    EXPECT_FALSE(state->inCall());
    state->forget();
    EXPECT_EQ(state->fd(), -1);
    state->setCallMode(true);  // no socket: only the mode changes
    EXPECT_GT(sendBuffer(fd), 2 * sockbuf::kCallSendBufferBytes);
  }
}

int userTimeoutMs(int fd) {
  int v = -1;
  socklen_t len = sizeof(v);
  if (getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &v, &len) != 0) return -1;
  return v;
}

// grpc pairs keep-alive with a TCP user timeout of the keep-alive timeout,
// which cuts a healthy transfer on a slow link whose queue holds this
// side's few bytes back for longer; the transport's sockets go without it.
TEST(GrpcSocketHookTest, AKeepAliveChannelsSocketHasNoUserTimeout) {
  testing::TestService service(testing::ServiceOptions{});
  for (const bool inCall : {false, true}) {
    SCOPED_TRACE(inCall ? "call mode" : "session");
    auto state = std::make_shared<RawConnState>(inCall);
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 10000);
    args.SetInt(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 5000);
    args.SetSocketMutator(makeSocketMutator(state));
    auto channel =
        grpc::CreateCustomChannel(service.addrFor("grpc"), channelCredentials(nullptr, true), args);
    ASSERT_TRUE(
        channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(20)));
    ASSERT_GE(state->fd(), 0);
    EXPECT_EQ(userTimeoutMs(state->fd()), 0);
  }
}

}  // namespace
}  // namespace kandro::transport
