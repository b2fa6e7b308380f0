#include "sdk/transport/factory/create_transport.h"

#include <array>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/mode_table.h"
#include "sdk/transport/grpc/grpc_transport.h"
#include "sdk/transport/h2/h2_transport.h"
#include "sdk/transport/h3/h3_transport.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/tls_settings.h"
#include "sdk/transport/ws/ws_transport.h"

namespace kandro::transport {
namespace {

// Every field set to a value other than its zero.
Options fullOptions(std::string mode) {
  Options o;
  o.Addr = "127.0.0.1:1";
  o.Token = "token";
  o.Insecure = true;
  o.Timeout = std::chrono::seconds(3);
  o.Mode = std::move(mode);
  o.ForCall = true;
  o.TlsCfg = std::make_shared<const TlsSettings>();
  o.ECH = std::make_shared<ECHConfig>();
  o.ResumeToken = "resume";
  o.Bootstrap = true;
  o.AppState = [] { return std::string("active"); };
  o.Features = [] { return std::string("x"); };
  o.Tokens = std::make_shared<StaticToken>("t");
  o.OnSendFailed = [](std::span<const uint8_t>) {};
  o.KeyLogFile = "/tmp/keys";
  o.QLogDir = "/tmp/qlog";
  return o;
}

// The names of the fields of `o` that are not zero.
std::set<std::string> present(const Options& o) {
  std::set<std::string> s;
  if (!o.Addr.empty()) s.insert("Addr");
  if (!o.Token.empty()) s.insert("Token");
  if (o.Insecure) s.insert("Insecure");
  if (o.Timeout.count() != 0) s.insert("Timeout");
  if (!o.Mode.empty()) s.insert("Mode");
  if (o.ForCall) s.insert("ForCall");
  if (o.TlsCfg) s.insert("TlsCfg");
  if (o.ECH) s.insert("ECH");
  if (!o.ResumeToken.empty()) s.insert("ResumeToken");
  if (o.Bootstrap) s.insert("Bootstrap");
  if (o.AppState) s.insert("AppState");
  if (o.Features) s.insert("Features");
  if (o.Tokens) s.insert("Tokens");
  if (o.OnSendFailed) s.insert("OnSendFailed");
  if (!o.KeyLogFile.empty()) s.insert("KeyLogFile");
  if (!o.QLogDir.empty()) s.insert("QLogDir");
  return s;
}

TEST(ModeTable, EachConstructorGetsOnlyItsFields) {
  using S = std::set<std::string>;
  const S common{"Addr", "Token", "Insecure", "Timeout", "ECH", "Tokens", "OnSendFailed"};
  auto with = [&](S extra) {
    extra.insert(common.begin(), common.end());
    return extra;
  };
  struct Case {
    const char* mode;
    S fields;
  };
  const std::array cases{
      Case{"ws", with({"ForCall"})},
      Case{"quic", with({"Bootstrap", "KeyLogFile", "QLogDir"})},
      Case{"grpc", with({"ForCall", "TlsCfg", "Bootstrap"})},
      Case{"h2", with({"ResumeToken", "AppState", "Features"})},
      Case{"http2", with({"ResumeToken", "AppState", "Features"})},
      Case{"h3", with({"ResumeToken", "AppState", "Features", "KeyLogFile", "QLogDir"})},
      Case{"http3", with({"ResumeToken", "AppState", "Features", "KeyLogFile", "QLogDir"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Options full = fullOptions(c.mode);
    auto picked = constructorOptions(full);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(present(*picked), c.fields);
    // Shared references are handed over, not copied.
    EXPECT_EQ(picked->ECH, full.ECH);
    EXPECT_EQ(picked->Tokens, full.Tokens);
    EXPECT_EQ(picked->Addr, full.Addr);
  }
}

TEST(CreateTransport, ModeNames) {
  struct Case {
    const char* mode;
    std::string want;
    bool unsupported;
  };
  const std::array cases{
      Case{"WS", "", true},  Case{"Auto", "", true}, Case{"H2", "", true},
      Case{" ws", "", true}, Case{"tcp", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto t = CreateTransport(fullOptions(c.mode));
    ASSERT_FALSE(t.ok());
    if (c.unsupported) {
      EXPECT_TRUE(errors::is(t.error(), ErrUnsupportedTransport));
      EXPECT_EQ(t.error().message(), "transport mode not supported (ws/h2/h3/grpc/quic)");
    } else {
      EXPECT_FALSE(errors::is(t.error(), ErrUnsupportedTransport));
      EXPECT_EQ(t.error().message(), c.want);
    }
  }
}

TEST(CreateTransport, H3ModesCallTheirConstructor) {
  for (const char* mode : {"h3", "http3"}) {
    SCOPED_TRACE(mode);
    auto t = CreateTransport(fullOptions(mode));
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_NE(dynamic_cast<HTTP3Transport*>(t->get()), nullptr);
    EXPECT_EQ(ModeOf(t->get()), "h3");
  }
}

TEST(CreateTransport, H2ModesCallTheirConstructor) {
  for (const char* mode : {"h2", "http2"}) {
    SCOPED_TRACE(mode);
    auto t = CreateTransport(fullOptions(mode));
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_NE(dynamic_cast<HTTP2Transport*>(t->get()), nullptr);
    EXPECT_EQ(ModeOf(t->get()), "h2");
    EXPECT_FALSE((*t)->IsConnected()) << "the constructor does not connect";
  }
}

TEST(CreateTransport, WsModeCallsItsConstructor) {
  auto t = CreateTransport(fullOptions("ws"));
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_NE(dynamic_cast<WsTransport*>(t->get()), nullptr);
  EXPECT_FALSE((*t)->IsConnected()) << "the constructor does not connect";

  // The constructor's own refusal comes back as it is.
  Options noAddr = fullOptions("ws");
  noAddr.Addr.clear();
  auto refused = CreateTransport(noAddr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "address required for ws transport");
}

TEST(CreateTransport, GrpcModeCallsItsConstructor) {
  auto t = CreateTransport(fullOptions("grpc"));
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_NE(dynamic_cast<GRPCTransport*>(t->get()), nullptr);
  EXPECT_EQ(ModeOf(t->get()), "grpc");
  EXPECT_FALSE((*t)->IsConnected()) << "the constructor does not connect";
}

TEST(CreateTransport, QuicModeCallsItsConstructor) {
  auto t = CreateTransport(fullOptions("quic"));
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_NE(dynamic_cast<QuicTransport*>(t->get()), nullptr);
  EXPECT_EQ(ModeOf(t->get()), "quic");
  EXPECT_FALSE((*t)->IsConnected()) << "the constructor does not connect";
}

}  // namespace
}  // namespace kandro::transport
