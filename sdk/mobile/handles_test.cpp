// Handles and lifecycle through the exported functions (without a service):
// numbering, refused documents, last-error texts, unknown handles.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

std::string take(char* s) {
  EXPECT_NE(s, nullptr);
  std::string out = s ? s : "";
  Kandro_FreeString(s);
  return out;
}

unsigned long long create(const char* doc) { return Kandro_NewClient(const_cast<char*>(doc)); }

constexpr const char* kWs = R"({"addr":"127.0.0.1:1","mode":"ws"})";

TEST(Handles, NumberingAndCreationErrors) {
  const unsigned long long first = create(kWs);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(take(Kandro_NewClientLastError()), "");

  // A refused creation uses up its number and records the reason.
  EXPECT_EQ(create(R"({"addr":"127.0.0.1:1","mode":"WS"})"), 0u);
  const std::string refused = take(Kandro_NewClientLastError());
  EXPECT_EQ(refused,
            "failed to create transport: transport mode not supported (ws/h2/h3/grpc/quic)");

  // Documents that do not parse use no number and leave the text alone.
  const std::array<const char*, 6> unparsable{
      nullptr, "", "not json", R"({"insecure":"yes"})", R"({"addr":5})", "[]"};
  for (const char* doc : unparsable) {
    SCOPED_TRACE(doc ? doc : "NULL");
    EXPECT_EQ(Kandro_NewClient(const_cast<char*>(doc)), 0u);
    EXPECT_EQ(take(Kandro_NewClientLastError()), refused);
  }

  // An ECH config that is not base64 does not stop creation.
  const unsigned long long second =
      create(R"({"addr":"127.0.0.1:1","mode":"ws","ech_config":"%%%","unknown":[1]})");
  EXPECT_EQ(second, first + 2);
  EXPECT_EQ(take(Kandro_NewClientLastError()), "");
  EXPECT_EQ(take(Kandro_GetActiveTransport(second)), "ws");

  Kandro_Close(first);
  Kandro_Close(second);
}

TEST(Handles, UnknownHandlesHaveNoEffect) {
  const unsigned long long h = create(kWs);
  ASSERT_NE(h, 0u);
  Kandro_Close(h);
  Kandro_Close(h);
  for (unsigned long long unknown : {0ull, h, h + 1000}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(Kandro_Connect(unknown), -1);
    EXPECT_EQ(take(Kandro_GetLastConnectError(unknown)), "");
    EXPECT_EQ(take(Kandro_GetActiveTransport(unknown)), "");
    Kandro_SetOnConnect(
        unknown, [](void*) {}, nullptr);
    EXPECT_EQ(get(unknown), nullptr);
    EXPECT_EQ(Kandro_SendTextMessage(unknown, const_cast<char*>("bob"), nullptr, nullptr), nullptr);
    EXPECT_EQ(Kandro_SendReceipt(unknown, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(Kandro_SendDirectTyping(unknown, nullptr, 1), -1);
    EXPECT_EQ(Kandro_ClearChat(unknown, nullptr, nullptr), -1);
    Kandro_NetworkAvailable(unknown);
  }
  Kandro_FreeString(nullptr);
}

TEST(Handles, RegistrationsFillTheirOwnPairs) {
  const unsigned long long a = create(kWs);
  const unsigned long long b = create(kWs);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  int ctxA = 0, ctxB = 0;
  KandroOnAvatarResult avatar = [](char*, unsigned char*, int, void*) {};
  KandroOnMessageSent sent = [](char*, void*) {};
  Kandro_SetOnMessageSent(a, sent, &ctxA);
  Kandro_SetOnMessageSent(b, sent, &ctxB);
  Kandro_SetOnPresence(a, nullptr, &ctxA);
  auto ca = snapshot(*get(a));
  auto cb = snapshot(*get(b));
  EXPECT_EQ(ca.onMessageSent, sent);
  EXPECT_EQ(ca.onMessageSentUD, &ctxA);
  EXPECT_EQ(cb.onMessageSentUD, &ctxB);
  EXPECT_EQ(ca.onPresence, nullptr);
  EXPECT_EQ(ca.onPresenceUD, &ctxA);
  EXPECT_EQ(ca.onMediaResult, nullptr);
  (void)avatar;
  Kandro_Close(a);
  Kandro_Close(b);
}

TEST(Trampolines, NullFunctionsDoNothing) {
  bridge_on_connect(nullptr, nullptr);
  bridge_on_message(nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(bridge_token_provider(nullptr, nullptr), nullptr);
  EXPECT_EQ(bridge_e2ee_load(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(bridge_e2ee_save(nullptr, nullptr, nullptr, nullptr), 0);
  int seen = 0;
  bridge_on_connect([](void* ctx) { ++*static_cast<int*>(ctx); }, &seen);
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace kandro::mobile
