#include <gtest/gtest.h>

#include "sdk/transport/errors.h"
#include "sdk/transport/options.h"
#include "sdk/transport/token_source.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {
namespace {

TEST(TransportErrors, FixedTexts) {
  EXPECT_EQ(ErrTokenRejected.message(), "server rejected the access token");
  EXPECT_EQ(ErrMediaTooLarge.message(), "media frame larger than the path carries");
  EXPECT_EQ(
      ErrECHCertificate.message(),
      "ech_certificate: the server's certificate could not be confirmed while hiding its name");
  EXPECT_EQ(ErrUnsupportedTransport.message(), "transport mode not supported (ws/h2/h3/grpc/quic)");
  const auto* sdk = errors::as<SdkError>(errors::wrap(ErrUnsupportedTransport, "factory"));
  ASSERT_NE(sdk, nullptr);
  EXPECT_EQ(sdk->code, "unsupported_transport");
  EXPECT_TRUE(sdk->isUser);
}

TEST(TransportErrors, MediaSendErrorMapsOnlyDatagramTooLarge) {
  Error lib(std::make_shared<DatagramTooLargeError>(1200));
  Error wrapped = errors::wrap(lib, "send datagram");
  Error mapped = mediaSendError(wrapped);
  EXPECT_EQ(mapped.message(),
            "media frame larger than the path carries (max payload 1200 bytes): send datagram: " +
                lib.message());
  EXPECT_TRUE(errors::is(mapped, ErrMediaTooLarge));
  EXPECT_TRUE(errors::is(mapped, lib));

  Error other = errors::make("connection lost");
  EXPECT_EQ(mediaSendError(other), other);
  EXPECT_TRUE(mediaSendError(Error()).ok());
}

TEST(StaticToken, RefreshAlwaysReportsRejection) {
  for (const char* token : {"", "abc"}) {
    SCOPED_TRACE(token);
    StaticToken t(token);
    EXPECT_EQ(t.Token(), token);
    auto r = t.Refresh();
    EXPECT_TRUE(errors::is(r.error(), ErrTokenRejected));
  }
}

// A transport that offers only the required operations: users find none of the
// optional capabilities and skip those steps.
class BareTransport final : public Transport {
 public:
  Status Close() override { return Status(); }
  Status Connect() override { return Status(); }
  bool IsConnected() override { return true; }
  void OnFrame(FrameHandler) override {}
  void OnMediaFrame(FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override { return Status(); }
  Status SendFrameMedia(const frame::Frame&) override { return Status(); }
};

class KickableTransport final : public Transport, public Kicker {
 public:
  Status Close() override { return Status(); }
  Status Connect() override { return Status(); }
  bool IsConnected() override { return true; }
  void OnFrame(FrameHandler) override {}
  void OnMediaFrame(FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override { return Status(); }
  Status SendFrameMedia(const frame::Frame&) override { return Status(); }
  void Kick() override { ++kicks; }
  int kicks = 0;
};

TEST(TransportContract, CapabilitiesAreFoundAtRunTime) {
  BareTransport bare;
  EXPECT_EQ(capability<ConnectWaiter>(&bare), nullptr);
  EXPECT_EQ(capability<Kicker>(&bare), nullptr);
  KickableTransport kickable;
  Transport* t = &kickable;
  ASSERT_NE(capability<Kicker>(t), nullptr);
  capability<Kicker>(t)->Kick();
  EXPECT_EQ(kickable.kicks, 1);
  EXPECT_EQ(capability<Interrupter>(t), nullptr);
}

}  // namespace
}  // namespace kandro::transport
