// Push registration, the app-state flag, the moderation account, reports and
// the Encrypted Client Hello exports against the loopback service.
#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"
#include "sdk/mobile/account_fixture_for_test.h"

namespace kandro::mobile {
namespace {

void onPush(char* status, char* error, void* ctx) {
  Heard::of(ctx).add(std::string("push ") + status + "|" + error);
}
void onLog(char* level, char* line, void* ctx) {
  Heard::of(ctx).add(std::string("log ") + level + " " + line);
}
void onBlocked(void* ctx) { Heard::of(ctx).add("blocked"); }

class PushExports : public AccountFixture {
 protected:
  PushExports() : AccountFixture("moderator") {}
};

TEST_F(PushExports, RegisterPushSendsItsPayload) {
  connect();
  Kandro_SetOnPushRegistered(h, onPush, &heard);
  struct Case {
    const char* name;
    const char* env;
    const char* voip;
    const char* prefs;
    int dataOnly;
    std::string want;
  };
  const std::array<Case, 4> cases{{
      {"no preferences", nullptr, "", "", 0, R"({"platform":"ios","token":"ab01"})"},
      {"only calls set", "", nullptr, R"({"calls":true,"other":1})", 0,
       R"({"platform":"ios","token":"ab01","prefs":{"messages":false,"files":false,"calls":true}})"},
      {"everything", "production", "cd02", R"({"messages":true,"files":true,"calls":false})", 5,
       R"({"platform":"ios","env":"production","token":"ab01","voip_token":"cd02",)"
       R"("prefs":{"messages":true,"files":true,"calls":false},"data_only":true})"},
      {"NULL preferences", nullptr, nullptr, nullptr, 0, R"({"platform":"ios","token":"ab01"})"},
  }};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.name);
    ASSERT_EQ(
        Kandro_RegisterPush(h, c("ios"), const_cast<char*>(k.env), c("ab01"),
                            const_cast<char*>(k.voip), const_cast<char*>(k.prefs), k.dataOnly),
        0);
    ASSERT_TRUE(waitSent(frame::FramePushRegister, i + 1));
    EXPECT_EQ(sentOf(frame::FramePushRegister)[i], k.want);
  }
  EXPECT_EQ(heard.waitFor("push "), "push registered|");

  ASSERT_EQ(Kandro_UnregisterPush(h), 0);
  ASSERT_TRUE(waitSent(frame::FramePushUnregister, 1));
  EXPECT_EQ(sentOf(frame::FramePushUnregister)[0], "{}");
  EXPECT_EQ(heard.waitFor("push unregistered"), "push unregistered|");
}

TEST_F(PushExports, RegisterPushRefusals) {
  connect();
  EXPECT_EQ(Kandro_RegisterPush(h, c("ios"), nullptr, c("ab01"), nullptr, c("{calls"), 0), -1);
  EXPECT_EQ(
      Kandro_RegisterPush(h, c("ios"), nullptr, c("ab01"), nullptr, c(R"({"calls":"yes"})"), 0),
      -1);
  EXPECT_EQ(Kandro_RegisterPush(0, c("ios"), nullptr, c("ab01"), nullptr, nullptr, 0), -1);
  EXPECT_EQ(Kandro_UnregisterPush(0), -1);
  // A later good registration is the first frame of its kind.
  ASSERT_EQ(Kandro_RegisterPush(h, c("ios"), nullptr, c("ab01"), nullptr, nullptr, 0), 0);
  ASSERT_TRUE(waitSent(frame::FramePushRegister, 1));
  EXPECT_EQ(sentOf(frame::FramePushRegister).size(), 1u);
}

TEST_F(PushExports, AppStateSetBeforeConnectingIsAnnouncedByTheHandshake) {
  newClient();
  EXPECT_EQ(Kandro_SetAppBackground(h, 1), 0);
  connect();
  auto auths = sentOf(frame::FrameAuth);
  ASSERT_EQ(auths.size(), 1u);
  EXPECT_NE(auths[0].find(R"("app_state":"background")"), std::string::npos) << auths[0];

  EXPECT_EQ(Kandro_SetAppBackground(h, 0), 0);
  EXPECT_TRUE(service->core().waitUntil(
      [&](const std::vector<testing::ConnectionRecord>& recs) {
        for (const auto& r : recs) {
          for (const auto& f : r.frames) {
            if (r.user == user && f.type == frame::FramePresence &&
                f.payload == R"({"status":"foreground"})") {
              return true;
            }
          }
        }
        return false;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(Kandro_SetAppBackground(0, 1), -1);
}

TEST_F(PushExports, ModerationAccountAndReports) {
  EXPECT_EQ(take(Kandro_ModerationAccount(0)), "");
  newClient();
  EXPECT_EQ(take(Kandro_ModerationAccount(h)), "");
  Kandro_SetOnLog(h, onLog, &heard);
  connect();
  EXPECT_EQ(take(Kandro_ModerationAccount(h)), "moderator");

  std::string longComment, fullComment;
  for (int i = 0; i < 501; ++i) longComment += "\xC3\xA9";  // é: 2 bytes, 1 code point
  fullComment = longComment.substr(2);                      // 500 code points
  struct Case {
    const char* name;
    std::string doc;
    std::string err;  // empty: refused before any check, nothing logged
  };
  const std::array<Case, 5> cases{{
      {"not JSON", "report", ""},
      {"post without room", R"({"target":"post","message_id":"m1","reason":"spam"})",
       "report: no channel"},
      {"unknown reason", R"({"target":"user","user":"bob","reason":"boring"})",
       "report: unknown reason"},
      {"comment of 501 code points",
       R"({"target":"user","user":"bob","reason":"spam","comment":")" + longComment + R"("})",
       "report: comment too long"},
      // 500 code points pass the check; this account's chat is not sealed.
      {"comment of 500 code points",
       R"({"target":"user","user":"bob","reason":"spam","comment":")" + fullComment + R"("})",
       "report: the moderation account cannot receive it encrypted"},
  }};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Kandro_SendReport(h, c(k.doc)), nullptr);
    if (!k.err.empty()) {
      const std::string line = heard.waitFor("log ERROR mobile: SendReport failed");
      EXPECT_NE(line.find(k.err), std::string::npos) << line;
      std::lock_guard lk(heard.mu);
      heard.lines.clear();
    }
  }
  EXPECT_EQ(Kandro_SendReport(0, c(R"({"target":"user","user":"bob","reason":"spam"})")), nullptr);
  // The newest client's log core stays the process-wide logger after Close,
  // so the log function must not outlive `heard`.
  Kandro_SetOnLog(h, nullptr, nullptr);
}

TEST_F(PushExports, EchConfigExportAndBlockedCallback) {
  EXPECT_EQ(take(Kandro_ExportECHConfig(0)), "");
  newClient();
  EXPECT_EQ(take(Kandro_ExportECHConfig(h)), "");
  Kandro_SetOnECHBlocked(h, onBlocked, &heard);
  Kandro_SetOnECHBlocked(0, onBlocked, &heard);
  // Not suspended: nothing is called at registration.
  EXPECT_EQ(heard.count("blocked"), 0u);

  const unsigned long long withList =
      Kandro_NewClient(c(R"({"addr":"127.0.0.1:1","mode":"ws","ech_config":"AP4NAAEC"})"));
  ASSERT_NE(withList, 0u);
  EXPECT_EQ(take(Kandro_ExportECHConfig(withList)), "AP4NAAEC");
  Kandro_Close(withList);
}

}  // namespace
}  // namespace kandro::mobile
