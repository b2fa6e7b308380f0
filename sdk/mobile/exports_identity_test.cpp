// The identity exports against a scripted identity service: handle
// numbering, the last dial error, the answer and error documents byte for
// byte, what the requests carry from the dial document and the language, the
// time limit, and the recovery phrase functions.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/mobile/identity_table.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {
namespace {

std::string take(char* s) {
  EXPECT_NE(s, nullptr);
  std::string out = s ? s : "";
  Kandro_FreeString(s);
  return out;
}

char* c(const std::string& s) { return const_cast<char*>(s.c_str()); }

// An argument that outlives the calls (c() of a literal lives for one
// full-expression only).
char kArg[] = "x";

struct Sent {
  frame::FrameType type;
  std::string payload;
};

// What the scripted service answers, and what it was sent. Shared between
// the test and the transports it makes.
struct Script {
  std::mutex mu;
  std::vector<Sent> sent;
  // Answer per request: (type, payload); nothing leaves the request
  // unanswered.
  std::function<std::optional<std::pair<frame::FrameType, std::string>>(const Sent&)> answer;

  std::vector<Sent> sentOf(frame::FrameType t) {
    std::lock_guard lk(mu);
    std::vector<Sent> out;
    for (const auto& s : sent) {
      if (s.type == t) out.push_back(s);
    }
    return out;
  }
};

class ScriptedTransport final : public transport::Transport {
 public:
  explicit ScriptedTransport(std::shared_ptr<Script> s) : script_(std::move(s)) {}
  Status Close() override { return okStatus(); }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return true; }
  void OnFrame(transport::FrameHandler h) override { handler_ = std::move(h); }
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  Status SendFrame(const frame::Frame& f) override {
    Sent s{f.Type, std::string(f.Payload.text())};
    decltype(script_->answer) answer;
    {
      std::lock_guard lk(script_->mu);
      script_->sent.push_back(s);
      answer = script_->answer;
    }
    if (f.Type == frame::FrameAuth) deliver(frame::FrameRoute, "{}");
    if (answer) {
      if (auto a = answer(s)) deliver(a->first, a->second);
    }
    return okStatus();
  }

 private:
  void deliver(frame::FrameType t, std::string_view payload) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = t;
    f->Payload = frame::PayloadBytes::copyOf(payload);
    handler_(std::move(f));
  }
  std::shared_ptr<Script> script_;
  transport::FrameHandler handler_;
};

class IdentityExports : public ::testing::Test {
 protected:
  void SetUp() override {
    Kandro_SetLanguage(nullptr);
    client::IdentityDialer d = client::defaultIdentityDialer();
    d.create =
        [s = script](const transport::Options&) -> Result<std::unique_ptr<transport::Transport>> {
      return std::unique_ptr<transport::Transport>(std::make_unique<ScriptedTransport>(s));
    };
    setIdentityDialerForTest(d);
  }
  void TearDown() override {
    setIdentityDialerForTest(std::nullopt);
    Kandro_SetLanguage(nullptr);
  }

  unsigned long long dial(const std::string& doc = R"({"addr":"id.example:1","mode":"ws"})") {
    return Kandro_IdentityDial(c(doc));
  }

  // Answers every request of type `request` with (`reply`, `payload`).
  void answerWith(frame::FrameType request, frame::FrameType reply, std::string payload) {
    std::lock_guard lk(script->mu);
    script->answer = [=](const Sent& s) -> std::optional<std::pair<frame::FrameType, std::string>> {
      if (s.type != request) return std::nullopt;
      return std::pair{reply, payload};
    };
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
};

TEST_F(IdentityExports, HandlesCountUpAndFailedDialsKeepTheirText) {
  const unsigned long long first = dial();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(take(Kandro_IdentityLastError()), "");

  struct Case {
    const char* name;
    const char* doc;  // nullptr: a NULL argument
    std::string err;  // empty: only non-empty is checked (decoder texts)
  };
  const std::array<Case, 6> cases{{
      {"null document", nullptr, ""},
      {"empty document", "", ""},
      {"not JSON", "{addr", ""},
      {"wrong type", R"({"addr":5})", ""},
      {"no address", R"({"mode":"ws"})", "identity: server address is required"},
      {"unknown mode", R"({"addr":"id.example:1","mode":"tcp"})",
       R"(identity: bootstrap mode "tcp" not supported — use "ws", "quic", "grpc" or "auto")"},
  }};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Kandro_IdentityDial(const_cast<char*>(k.doc)), 0u);
    const std::string err = take(Kandro_IdentityLastError());
    if (k.err.empty()) {
      EXPECT_FALSE(err.empty());
    } else {
      EXPECT_EQ(err, k.err);
    }
  }

  // Failed dials consumed no number; success clears the text.
  const unsigned long long second = dial();
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(take(Kandro_IdentityLastError()), "");

  EXPECT_EQ(Kandro_IdentityClose(first), 0);
  EXPECT_EQ(Kandro_IdentityClose(first), -1);
  EXPECT_EQ(take(Kandro_IdentityRegisterCheckUsername(first, c("bob"))),
            R"({"error":"unknown handle"})");
  EXPECT_EQ(Kandro_IdentityClose(second), 0);
  EXPECT_EQ(Kandro_IdentityClose(0), -1);
}

TEST_F(IdentityExports, EveryOperationOnAnUnknownHandleAnswersTheFixedDocument) {
  char* s = kArg;
  const std::array<std::function<char*()>, 15> ops{{
      [&] { return Kandro_IdentityRegisterCheckUsername(0, s); },
      [&] { return Kandro_IdentityRegisterSubmitEmail(0, s, s); },
      [&] { return Kandro_IdentityRegisterSubmitEmailTerms(0, s, s, s); },
      [&] { return Kandro_IdentityRegisterConfirm(0, s); },
      [&] { return Kandro_IdentityRegisterConfirmWithCodeword(0, s, s, s); },
      [&] { return Kandro_IdentityLogin(0, s, s, s); },
      [&] { return Kandro_IdentityLoginFrom(0, s, s, s, s, s); },
      [&] { return Kandro_IdentityLogoutConfirm(0, s); },
      [&] { return Kandro_IdentityRefresh(0, s, s); },
      [&] { return Kandro_IdentityRecoveryStart(0, s); },
      [&] { return Kandro_IdentityRecoveryConfirm(0, s, s); },
      [&] { return Kandro_IdentityRecoverByEmail(0, s); },
      [&] { return Kandro_IdentityRecoveryRedeem(0, s); },
      [&] { return Kandro_IdentityRecoverByCodeword(0, s, s); },
      [&] { return Kandro_IdentityChangeEmailConfirm(0, nullptr); },
  }};
  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(take(ops[i]()), R"({"error":"unknown handle"})");
  }
}

TEST_F(IdentityExports, AnswersBecomeTheirDocumentsByteForByte) {
  struct Case {
    const char* name;
    frame::FrameType request, reply;
    std::string payload;
    std::function<char*(unsigned long long)> call;
    std::string want;
  };
  char* x = kArg;
  const std::vector<Case> cases{
      {"refresh refused with wipe", frame::Refresh, frame::RefreshResult,
       R"({"error":"session_revoked","wipe":true})",
       [x](auto ih) { return Kandro_IdentityRefresh(ih, x, x); },
       R"({"error":"session_revoked","wipe":true})"},
      {"refresh refused without wipe", frame::Refresh, frame::RefreshResult,
       R"({"error":"session_revoked"})", [x](auto ih) { return Kandro_IdentityRefresh(ih, x, x); },
       R"({"error":"session_revoked"})"},
      {"refresh answered", frame::Refresh, frame::RefreshResult,
       R"({"expires_in":3600,"refresh_token":"r2","access_token":"a2","extra":1})",
       [x](auto ih) { return Kandro_IdentityRefresh(ih, x, x); },
       R"({"access_token":"a2","refresh_token":"r2","expires_in":3600})"},
      {"login refused with retry-after", frame::Login, frame::LoginResult,
       R"({"retry_after":30,"error":"rate_limited"})",
       [x](auto ih) { return Kandro_IdentityLogin(ih, x, x, x); },
       R"({"error":"rate_limited","retry_after":30})"},
      {"user-name check keeps false", frame::RegisterCheckUsername,
       frame::RegisterCheckUsernameResult, R"({"available":false,"reason":"taken"})",
       [x](auto ih) { return Kandro_IdentityRegisterCheckUsername(ih, x); },
       R"({"available":false,"reason":"taken"})"},
      {"recovery start keeps an empty token", frame::RecoveryStart, frame::RecoveryStartResult,
       R"({})", [x](auto ih) { return Kandro_IdentityRecoveryStart(ih, x); },
       R"({"recovery_token":""})"},
      {"registration complete", frame::RegisterConfirm, frame::RegisterComplete,
       R"({"username":"ann","password":"pw","session_id":"s","access_token":"a","refresh_token":"r"})",
       [x](auto ih) { return Kandro_IdentityRegisterConfirm(ih, x); },
       R"({"username":"ann","password":"pw","session_id":"s","access_token":"a","refresh_token":"r"})"},
      {"service error frame", frame::Login, frame::FrameError,
       R"({"original_type":262,"message":"slow down"})",
       [x](auto ih) { return Kandro_IdentityLogin(ih, x, x, x); },
       R"({"error":"identity: server rejected request: slow down"})"},
      {"answer that does not decode", frame::Login, frame::LoginResult, R"({"expires_in":"soon"})",
       [x](auto ih) { return Kandro_IdentityLogin(ih, x, x, x); }, ""},
  };
  const unsigned long long ih = dial();
  ASSERT_NE(ih, 0u);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    answerWith(k.request, k.reply, k.payload);
    const std::string got = take(k.call(ih));
    if (k.want.empty()) {
      // A decoding failure is reported with its text, never as success.
      auto doc = nlohmann::json::parse(got);
      ASSERT_EQ(doc.size(), 1u);
      EXPECT_NE(doc.value("error", "").find("identity: decode LoginResult"), std::string::npos)
          << got;
    } else {
      EXPECT_EQ(got, k.want);
    }
  }
  EXPECT_EQ(Kandro_IdentityClose(ih), 0);
}

TEST_F(IdentityExports, RequestsCarryTheDialDocumentAndTheLanguage) {
  const unsigned long long ih =
      dial(R"({"addr":"id.example:1","mode":"ws","device_label":"Desk","platform":"linux",)"
           R"("app_version":"1.2","device_secret":"abc"})");
  ASSERT_NE(ih, 0u);
  answerWith(frame::RegisterSubmitEmail, frame::RegisterEmailResult,
             R"({"status":"confirmation_sent"})");
  Kandro_SetLanguage(c("de"));
  EXPECT_EQ(take(Kandro_IdentityRegisterSubmitEmail(ih, c("ann"), c("a@x.org"))),
            R"({"status":"confirmation_sent"})");
  Kandro_SetLanguage(nullptr);
  EXPECT_EQ(take(Kandro_IdentityRegisterSubmitEmailTerms(ih, c("ann"), c("a@x.org"), c("v2"))),
            R"({"status":"confirmation_sent"})");
  answerWith(frame::RegisterConfirm, frame::RegisterComplete, R"({"username":"ann"})");
  EXPECT_EQ(take(Kandro_IdentityRegisterConfirm(ih, c("tok"))), R"({"username":"ann"})");
  answerWith(frame::Login, frame::LoginResult, R"({"session_id":"s"})");
  EXPECT_EQ(take(Kandro_IdentityLogin(ih, c("ann"), c("pw"), c("Phone"))), R"({"session_id":"s"})");

  // SHA-256("abc") in lower-case hex.
  const std::string commit = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  auto emails = script->sentOf(frame::RegisterSubmitEmail);
  ASSERT_EQ(emails.size(), 2u);
  EXPECT_EQ(
      emails[0].payload,
      R"({"username":"ann","email":"a@x.org","lang":"de","device_commit":")" + commit + R"("})");
  EXPECT_EQ(emails[1].payload, R"({"username":"ann","email":"a@x.org","terms_version":"v2",)"
                               R"("device_commit":")" +
                                   commit + R"("})");
  auto confirms = script->sentOf(frame::RegisterConfirm);
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0].payload,
            R"({"confirmation_token":"tok","device_secret":"abc","device_label":"Desk",)"
            R"("platform":"linux","app_version":"1.2"})");
  // Log-in takes its label from the argument and sends no platform.
  auto logins = script->sentOf(frame::Login);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].payload, R"({"username":"ann","password":"pw","device_label":"Phone"})");
  EXPECT_EQ(Kandro_IdentityClose(ih), 0);
}

TEST_F(IdentityExports, UnansweredRequestEndsAtTheDialTimeLimit) {
  const unsigned long long ih = dial(R"({"addr":"id.example:1","mode":"ws","timeout_ms":200})");
  ASSERT_NE(ih, 0u);
  EXPECT_EQ(take(Kandro_IdentityLogin(ih, c("ann"), c("pw"), c(""))),
            R"({"error":"identity: timeout waiting for LoginResult"})");
  // The handle stays usable after a failure.
  answerWith(frame::Login, frame::LoginResult, R"({"session_id":"s"})");
  EXPECT_EQ(take(Kandro_IdentityLogin(ih, c("ann"), c("pw"), c(""))), R"({"session_id":"s"})");
  EXPECT_EQ(Kandro_IdentityClose(ih), 0);
}

TEST(RecoveryPhrases, NewCodewordDrawsEightWordsOfTheList) {
  auto list = nlohmann::json::parse(take(Kandro_RecoveryPhraseWords()));
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2048u);
  EXPECT_EQ(list.front(), "abandon");
  EXPECT_EQ(list.back(), "zoo");
  std::set<std::string> words;
  for (const auto& w : list) words.insert(w.get<std::string>());
  EXPECT_EQ(words.size(), 2048u);

  std::set<std::string> phrases;
  for (int i = 0; i < 4; ++i) {
    const std::string phrase = take(Kandro_NewCodeword());
    phrases.insert(phrase);
    EXPECT_EQ(phrase.find("  "), std::string::npos);
    EXPECT_NE(phrase.front(), ' ');
    EXPECT_NE(phrase.back(), ' ');
    std::istringstream in(phrase);
    std::vector<std::string> got;
    for (std::string w; in >> w;) got.push_back(w);
    ASSERT_EQ(got.size(), 8u) << phrase;
    for (const auto& w : got) EXPECT_TRUE(words.count(w)) << w;
  }
  EXPECT_GT(phrases.size(), 1u);
}

}  // namespace
}  // namespace kandro::mobile
