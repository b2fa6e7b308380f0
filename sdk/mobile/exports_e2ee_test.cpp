// The encryption exports through the C interface against the loopback
// service: the key-store bridge (what is loaded, saved, refused and freed),
// the session exports on ready devices, the refusal paths, and the failure
// reasons of sends the server refused.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "sdk/mobile/connected_fixture_for_test.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"
#include "testing/service/backup_routes.h"
#include "testing/service/test_service.h"

namespace kandro::mobile {
namespace {

using namespace testsupport;

constexpr const char* kCodeword = "abandon ability able about above absent absorb abstract";

// An app key store in memory, as a C app would keep one.
struct CStore {
  static char* load(char* key, void* ctx) {
    auto* self = static_cast<CStore*>(ctx);
    std::lock_guard lk(self->mu);
    self->loads++;
    auto it = self->values.find(key);
    return it == self->values.end() ? nullptr : strdup(it->second.c_str());
  }
  static int save(char* key, char* value, void* ctx) {
    auto* self = static_cast<CStore*>(ctx);
    std::lock_guard lk(self->mu);
    self->saves++;
    if (self->answer == 1) self->values[key] = value;
    return self->answer;
  }
  std::string value(const std::string& key) {
    std::lock_guard lk(mu);
    auto it = values.find(key);
    return it == values.end() ? "" : it->second;
  }
  std::mutex mu;
  std::map<std::string, std::string> values;
  int loads = 0, saves = 0;
  int answer = 1;  // what save returns
};

// Callback pairs heard by one client, in arrival order.
struct Heard {
  static void pair(Heard* self, const std::string& a, const std::string& b) {
    std::lock_guard lk(self->mu);
    self->events.emplace_back(a, b);
    self->cv.notify_all();
  }
  static void onState(char* s, void* ctx) { pair(static_cast<Heard*>(ctx), "state", s); }
  static void onSendFailed(char* id, char* reason, void* ctx) {
    pair(static_cast<Heard*>(ctx), id, reason);
  }
  static void onSent(char* id, int sealed, void* ctx) {
    pair(static_cast<Heard*>(ctx), id, sealed ? "sealed" : "clear");
  }
  static void onPeer(char* peer, char* what, void* ctx) {
    pair(static_cast<Heard*>(ctx), peer, what);
  }
  static void onBackup(char* event, long long n, void* ctx) {
    pair(static_cast<Heard*>(ctx), event, std::to_string(n));
  }
  static void onMessage(char*, char*, char* id, char*, long long, void* ctx) {
    pair(static_cast<Heard*>(ctx), "message", id);
  }
  bool waitFor(const std::string& a, const std::string& b) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30), [&] {
      for (const auto& e : events) {
        if (e.first == a && e.second == b) return true;
      }
      return false;
    });
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::string>> events;
};

bool eventually(const std::function<bool()>& pred) {
  for (int i = 0; i < 3000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

class E2EEExports : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
  }
  void TearDown() override {
    for (auto c : clients) Kandro_SetOnLog(c, nullptr, nullptr);
    for (auto c : clients) Kandro_Close(c);
    service.reset();
  }
  // A client of `token` with its log captured, not connected yet.
  unsigned long long client(const std::string& token, LogCapture* capture = nullptr,
                            bool debug = false) {
    const std::string cfg = R"({"addr":")" + service->wsAddr() + R"(","token":")" + token +
                            R"(","mode":"ws","insecure":true)" +
                            (debug ? R"(,"debug":true})" : "}");
    unsigned long long c = Kandro_NewClient(text(cfg));
    EXPECT_NE(c, 0u);
    clients.push_back(c);
    if (capture) Kandro_SetOnLog(c, &LogCapture::onLog, capture);
    return c;
  }
  // A client of `user` with encryption on and connected, once ready.
  unsigned long long ready(const std::string& token, const std::string& user, CStore& store,
                           Heard& heard, LogCapture* capture = nullptr, bool debug = false) {
    unsigned long long c = client(token, capture, debug);
    Kandro_SetOnE2EEState(c, &Heard::onState, &heard);
    Kandro_SetOnPeerKeys(c, &Heard::onPeer, &heard);
    Kandro_SetOnE2EESent(c, &Heard::onSent, &heard);
    Kandro_SetOnMessage(c, &Heard::onMessage, &heard);
    Kandro_SetOnE2EEBackup(c, &Heard::onBackup, &heard);
    EXPECT_EQ(Kandro_EnableE2EE(c, text(user), text("session-" + user), &CStore::load,
                                &CStore::save, &store),
              1);
    EXPECT_EQ(Kandro_Connect(c), 0);
    EXPECT_TRUE(heard.waitFor("state", "ready"));
    return c;
  }

  // The app's parts live as long as the fixture, so they outlive the
  // clients that call them (closed in TearDown).
  CStore& store() { return stores.emplace_back(); }
  Heard& heard() { return heards.emplace_back(); }
  LogCapture& capture() { return logs.emplace_back(); }

  std::deque<CStore> stores;
  std::deque<Heard> heards;
  std::deque<LogCapture> logs;
  std::unique_ptr<testing::TestService> service;
  std::vector<unsigned long long> clients;
};

TEST(E2EEExportsUnknownHandle, FailureValuesAndNothingCalled) {
  const unsigned long long h = 987654;
  CStore store;
  EXPECT_EQ(Kandro_EnableE2EE(h, text("alice"), text(""), &CStore::load, &CStore::save, &store), 0);
  EXPECT_EQ(store.loads + store.saves, 0);
  EXPECT_EQ(Kandro_E2EEKeepSessions(h, text("[]")), -1);
  EXPECT_EQ(Kandro_E2EELeave(h), 0);
  EXPECT_EQ(Kandro_E2EEAcceptLink(h, text("x")), 0);
  EXPECT_EQ(Kandro_E2EEResetKeys(h, text("pw")), 0);
  EXPECT_EQ(Kandro_E2EEUseCodeword(h, text("a b")), 0);
  EXPECT_EQ(Kandro_E2EESetBackupOn(h, 1), 0);
  EXPECT_EQ(Kandro_E2EEVerifyAccept(h, text("bob"), text("r")), 0);
  EXPECT_EQ(Kandro_E2EEPeerVerified(h, text("bob")), 0);
  EXPECT_EQ(Kandro_E2EESubmitHeld(h, text("{}\x1e"), 3), 0);
  EXPECT_EQ(Kandro_CallInviteEncrypted(h, text("call")), -1);
  EXPECT_EQ(Kandro_ConfirmClearCall(h, text("room")), 0);
  for (char* s :
       {Kandro_E2EEState(h), Kandro_SafetyCode(h, text("bob")), Kandro_SafetyBoard(h, text("bob")),
        Kandro_E2EELinkCode(h), Kandro_E2EEBackupState(h), Kandro_E2EEVerifyStart(h, text("bob")),
        Kandro_MessageSecurity(h, text("m")), Kandro_E2EEPeerState(h, text("bob")),
        Kandro_CallSecurity(h)}) {
    EXPECT_EQ(s, nullptr);
  }
  Kandro_SetOnE2EEState(h, &Heard::onState, nullptr);
  Kandro_SetOnE2EESendFailed(h, &Heard::onSendFailed, nullptr);
  Kandro_RefreshOwnKeys(h);
  Kandro_RefreshPeerKeys(h, text("[\"bob\"]"));
  Kandro_NoteCallInvite(h, text("call"), text("bob"), 1);
}

TEST_F(E2EEExports, NullStoreFunctionsRefuseWithoutLoading) {
  unsigned long long h = client("tok-a");
  CStore& store = this->store();
  EXPECT_EQ(Kandro_EnableE2EE(h, text("alice"), text(""), &CStore::load, nullptr, &store), 0);
  EXPECT_EQ(Kandro_EnableE2EE(h, text("alice"), text(""), nullptr, &CStore::save, &store), 0);
  EXPECT_EQ(store.loads + store.saves, 0);
  EXPECT_EQ(take(Kandro_E2EEState(h)), "");
}

TEST_F(E2EEExports, EmptyStoreGetsAnIdentityAndStartsTheSession) {
  unsigned long long h = client("tok-a");
  CStore& store = this->store();
  EXPECT_EQ(take(Kandro_E2EEState(h)), "");
  EXPECT_EQ(take(Kandro_E2EEBackupState(h)), "none");
  EXPECT_EQ(take(Kandro_E2EEPeerState(h, text("bob"))), "clear");
  ASSERT_EQ(Kandro_EnableE2EE(h, text("alice"), text(""), &CStore::load, &CStore::save, &store), 1);
  EXPECT_GE(store.loads, 1);
  const auto id = nlohmann::json::parse(store.value("alice/identity"), nullptr, false);
  ASSERT_TRUE(id.is_object());
  EXPECT_EQ(id.value("user", ""), "alice");
  EXPECT_EQ(take(Kandro_E2EEState(h)), "starting");
}

TEST_F(E2EEExports, SaveMustAnswerExactlyOne) {
  for (int answer : {0, 2, -1}) {
    SCOPED_TRACE(answer);
    LogCapture& log = capture();
    unsigned long long h = client("tok-a", &log);
    CStore& store = this->store();
    store.answer = answer;
    EXPECT_EQ(Kandro_EnableE2EE(h, text("alice"), text(""), &CStore::load, &CStore::save, &store),
              0);
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(log.containing("ERROR mobile: EnableE2EE failed handle=" + std::to_string(h) +
                             " err=the app did not store alice/identity")
                  .size(),
              1u);
    EXPECT_EQ(take(Kandro_E2EEState(h)), "");
    Kandro_SetOnLog(h, nullptr, nullptr);
  }
}

TEST_F(E2EEExports, BrokenStoredIdentityIsNotOverwritten) {
  unsigned long long h = client("tok-a");
  CStore& store = this->store();
  store.values["alice/identity"] = "{not json";
  EXPECT_EQ(Kandro_EnableE2EE(h, text("alice"), text("s1"), &CStore::load, &CStore::save, &store),
            0);
  EXPECT_EQ(store.saves, 0);
  EXPECT_EQ(store.value("alice/identity"), "{not json");
}

TEST_F(E2EEExports, SessionIdNamesTheDevice) {
  auto deviceOf = [&](const std::string& session) {
    unsigned long long h = client("tok-a");
    CStore& store = this->store();
    EXPECT_EQ(
        Kandro_EnableE2EE(h, text("alice"), text(session), &CStore::load, &CStore::save, &store),
        1);
    return nlohmann::json::parse(store.value("alice/identity")).value("device", "");
  };
  const std::string first = deviceOf("s1");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(deviceOf("s1"), first);
  EXPECT_NE(deviceOf("s2"), first);
}

TEST_F(E2EEExports, ReadyDevicesRefuseWhatTheirStateForbids) {
  CStore& sa = store();
  CStore& sb = store();
  Heard& ha = this->heard();
  Heard& hb = this->heard();
  LogCapture& log = capture();
  unsigned long long a = ready("tok-a", "alice", sa, ha, &log);
  unsigned long long b = ready("tok-b", "bob", sb, hb);

  // The own record lists only this device.
  for (const char* doc : {"", "not json", "{}", "[1]", "[\"s\",2]"}) {
    SCOPED_TRACE(doc);
    EXPECT_EQ(Kandro_E2EEKeepSessions(a, text(doc)), -1);
  }
  EXPECT_EQ(Kandro_E2EEKeepSessions(a, text("[]")), 0);
  EXPECT_EQ(Kandro_E2EELeave(a), 0);
  EXPECT_EQ(Kandro_E2EEResetKeys(a, text("pw")), 0);
  EXPECT_TRUE(log.waitFor("ERROR mobile: E2EEResetKeys failed handle=" + std::to_string(a) +
                          " err=e2ee: this device does not hold the account key"));
  EXPECT_EQ(Kandro_E2EEVerifyConfirm(a, text("bob"), text("bm90LWlzc3VlZA"), 1), 0);
  EXPECT_TRUE(log.waitFor("mobile: E2EEVerifyConfirm failed handle=" + std::to_string(a) +
                          " err=e2ee: no such check"));
  EXPECT_EQ(take(Kandro_E2EEBackupState(a)), "none");

  // Held payloads: only a message with a header, 0x1E and an envelope.
  std::string noSeparator = R"({"message_id":"m1"})";
  EXPECT_EQ(Kandro_E2EESubmitHeld(a, noSeparator.data(), static_cast<int>(noSeparator.size())), 0);
  EXPECT_TRUE(log.waitFor("mobile: E2EESubmitHeld failed handle=" + std::to_string(a) +
                          " err=e2ee: malformed data"));
  log.clear();
  EXPECT_EQ(Kandro_E2EESubmitHeld(a, nullptr, 10), 0);
  EXPECT_EQ(Kandro_E2EESubmitHeld(a, noSeparator.data(), 0), 0);
  EXPECT_TRUE(log.containing("E2EESubmitHeld").empty());

  // Call consent without a call.
  EXPECT_EQ(Kandro_CallInviteEncrypted(a, text("never-noted")), -1);
  Kandro_NoteCallInvite(a, text("call-1"), text("bob"), 1);
  Kandro_NoteCallInvite(a, text("call-2"), text("bob"), 0);
  EXPECT_EQ(Kandro_CallInviteEncrypted(a, text("call-1")), 1);
  EXPECT_EQ(Kandro_CallInviteEncrypted(a, text("call-2")), 0);
  EXPECT_EQ(Kandro_ConfirmClearCall(a, text("room-1")), 0);
  EXPECT_EQ(take(Kandro_CallSecurity(a)), "clear");

  // carol never published keys: unknown until the directory has answered.
  EXPECT_EQ(take(Kandro_E2EEPeerState(a, text("carol"))), "unknown");
  EXPECT_TRUE(eventually([&] { return take(Kandro_E2EEPeerState(a, text("carol"))) == "clear"; }));

  // bob's keys: the safety code and board, the same on both sides.
  Kandro_RefreshPeerKeys(a, text("[\"bob\"]"));
  Kandro_RefreshPeerKeys(b, text("[\"alice\"]"));
  ASSERT_TRUE(ha.waitFor("bob", "known"));
  ASSERT_TRUE(hb.waitFor("alice", "known"));
  EXPECT_EQ(take(Kandro_E2EEPeerState(a, text("bob"))), "encrypted");
  const std::string code = take(Kandro_SafetyCode(a, text("bob")));
  EXPECT_EQ(code.size(), 60u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(take(Kandro_SafetyCode(b, text("alice"))), code);
  const std::string board = take(Kandro_SafetyBoard(a, text("bob")));
  EXPECT_EQ(board.size(), 64u);
  EXPECT_EQ(board.find_first_not_of(".KQRBNPkqrbnp"), std::string::npos);
  EXPECT_EQ(take(Kandro_SafetyBoard(b, text("alice"))), board);
  EXPECT_EQ(Kandro_SafetyCode(a, text("carol")), nullptr);

  // A text to bob goes sealed, and bob's label for it is "encrypted".
  char* id = Kandro_SendTextMessage(a, text("bob"), text("hello bob"), text("m-sealed"));
  EXPECT_EQ(take(id), "m-sealed");
  EXPECT_TRUE(ha.waitFor("m-sealed", "sealed"));
  ASSERT_TRUE(hb.waitFor("message", "m-sealed"));
  EXPECT_EQ(take(Kandro_MessageSecurity(b, text("m-sealed"))), "encrypted");
  EXPECT_EQ(Kandro_MessageSecurity(b, text("never-seen")), nullptr);
}

// Clear messages to bob, who has encryption on: one from a sender whose keys
// he knows should have come sealed and is labelled "suspect", one from a
// sender without keys stays "clear".
TEST_F(E2EEExports, AClearMessageFromAPeerWithKeysIsSuspect) {
  CStore& sa = store();
  CStore& sb = store();
  Heard& ha = this->heard();
  Heard& hb = this->heard();
  ready("tok-a", "alice", sa, ha);
  unsigned long long b = ready("tok-b", "bob", sb, hb);
  Kandro_RefreshPeerKeys(b, text("[\"alice\"]"));
  ASSERT_TRUE(hb.waitFor("alice", "known"));

  struct Case {
    const char* token;  // a client without encryption
    const char* id;
    const char* label;
  };
  for (const Case& c : {Case{"tok-a2", "m-alice", "suspect"}, Case{"tok-c", "m-carol", "clear"}}) {
    SCOPED_TRACE(c.id);
    unsigned long long plain = client(c.token);
    ASSERT_EQ(Kandro_Connect(plain), 0);
    EXPECT_EQ(take(Kandro_SendTextMessage(plain, text("bob"), text("in the clear"), text(c.id))),
              c.id);
    ASSERT_TRUE(hb.waitFor("message", c.id));
    EXPECT_EQ(take(Kandro_MessageSecurity(b, text(c.id))), c.label);
  }
}

TEST_F(E2EEExports, SecurityMemoryKeepsTheNewest512) {
  unsigned long long h = client("tok-a");
  EntryPtr e = get(h);
  ASSERT_TRUE(e);
  e->security.note("first", "clear");
  e->security.note("group", "");
  for (int i = 0; i < 510; ++i) e->security.note("m" + std::to_string(i), "encrypted");
  EXPECT_EQ(take(Kandro_MessageSecurity(h, text("first"))), "clear");
  EXPECT_EQ(take(Kandro_MessageSecurity(h, text("group"))), "");
  e->security.note("one-more", "suspect");
  EXPECT_EQ(Kandro_MessageSecurity(h, text("first")), nullptr);
  EXPECT_EQ(take(Kandro_MessageSecurity(h, text("one-more"))), "suspect");
}

TEST_F(E2EEExports, RefusedDeliveriesReachTheAppWithTheirReason) {
  // Clear messages (no encryption on either side) refused by the server.
  unsigned long long a = client("tok-a");
  Heard& heard = this->heard();
  Kandro_SetOnE2EESendFailed(a, &Heard::onSendFailed, &heard);
  ASSERT_EQ(Kandro_Connect(a), 0);
  struct Case {
    const char* wire;
    const char* reason;
  };
  const std::array<Case, 3> cases{{
      {"account suspended", "suspended"},
      {"blocked by Kandro", "blocked"},
      {"too big", "failed"},
  }};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    service->core().controls().refuseMessagesOf("alice", c.wire);
    const std::string id = "m-refused-" + std::to_string(n++);
    EXPECT_EQ(take(Kandro_SendTextMessage(a, text("bob"), text("hi"), text(id))), id);
    EXPECT_TRUE(heard.waitFor(id, c.reason));
  }
}

TEST_F(E2EEExports, BackupRefusalCarriesItsCodeAndRetry) {
  CStore& store = this->store();
  Heard& heard = this->heard();
  unsigned long long a = ready("tok-a", "alice", store, heard);
  service->core().backups().refuseNext("alice", "codeword_set", "too_many_attempts", 42);
  EXPECT_EQ(Kandro_E2EESetCodeword(a, text(kCodeword), text("")), 1);
  EXPECT_TRUE(heard.waitFor("too_many_attempts", "42"));
  EXPECT_EQ(Kandro_E2EESetCodeword(a, text(kCodeword), text("")), 1);
  EXPECT_TRUE(heard.waitFor("codeword_set", "0"));
}

TEST_F(E2EEExports, DebugLogsHoldNoKeyMaterialCodewordLinkCodeOrPassword) {
  CStore& sa = store();
  CStore& sc = store();
  Heard& ha = this->heard();
  Heard& hc = this->heard();
  LogCapture& log = capture();
  unsigned long long a = ready("tok-a", "alice", sa, ha, &log, true);
  const std::string password = "pw-7f3a-never-logged";
  ASSERT_EQ(Kandro_E2EESetCodeword(a, text(kCodeword), text("")), 1);
  ASSERT_TRUE(ha.waitFor("codeword_set", "0"));
  EXPECT_EQ(Kandro_E2EEResetKeys(a, text(password)), 0);
  EXPECT_EQ(Kandro_E2EEAcceptLink(a, text("kandro-link:1:bm90LWEtY29kZQ")), 0);

  // A second device of alice asks for a link; the first accepts its code.
  unsigned long long c = client("tok-a2", &log, true);
  Kandro_SetOnE2EEState(c, &Heard::onState, &hc);
  ASSERT_EQ(
      Kandro_EnableE2EE(c, text("alice"), text("session-a2"), &CStore::load, &CStore::save, &sc),
      1);
  ASSERT_EQ(Kandro_Connect(c), 0);
  ASSERT_TRUE(hc.waitFor("state", "needs_link"));
  const std::string code = take(Kandro_E2EELinkCode(c));
  ASSERT_EQ(code.rfind("kandro-link:1:", 0), 0u) << code;
  EXPECT_TRUE(eventually([&] { return Kandro_E2EEAcceptLink(a, text(code)) == 1; }));
  EXPECT_TRUE(hc.waitFor("state", "ready"));

  const auto id = nlohmann::json::parse(sa.value("alice/identity"));
  std::vector<std::string> secrets = {kCodeword,
                                      password,
                                      code.substr(14),
                                      id.value("account_seed", ""),
                                      id.value("sig_seed", ""),
                                      id.value("kem", "")};
  ASSERT_FALSE(secrets[3].empty());
  Kandro_SetOnLog(a, nullptr, nullptr);
  Kandro_SetOnLog(c, nullptr, nullptr);
  const auto lines = log.containing("");
  EXPECT_FALSE(log.containing("DEBUG ").empty());
  for (const auto& line : lines) {
    for (const auto& secret : secrets) {
      SCOPED_TRACE(line);
      EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    }
  }
}

}  // namespace
}  // namespace kandro::mobile
