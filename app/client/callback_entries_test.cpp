#include "app/client/callback_entries.h"

#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QThread>

#include "app/client/callback_storage.h"
#include "app/client/client_test_support.h"

namespace kandro::app {
namespace {

using testing_support::drainMainThread;

char* c(const char* s) { return const_cast<char*>(s); }

template <typename S, typename Sig>
void put(const std::shared_ptr<S>& storage, Handler<Sig> S::*slot, std::function<Sig> fn) {
  auto dropped = storeHandler(*storage, slot, makeHandler(std::move(fn)));
}

class CallbackEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    general->log = log;
    put<LogCallbackStorage, OnLogFn>(log, &LogCallbackStorage::_onLog,
                                     [this](const QString& level, const QString& line) {
                                       logLines.push_back(level + " " + line);
                                     });
  }

  std::shared_ptr<CallbackStorage> general = std::make_shared<CallbackStorage>();
  std::shared_ptr<CallCallbackStorage> calls = std::make_shared<CallCallbackStorage>();
  std::shared_ptr<MediaCallbackStorage> media = std::make_shared<MediaCallbackStorage>();
  std::shared_ptr<LogCallbackStorage> log = std::make_shared<LogCallbackStorage>();
  std::vector<QString> logLines;
};

TEST_F(CallbackEntriesTest, CallReasonsAndLogLevelTakeTheirDefaultsForNull) {
  std::vector<QString> got;
  auto record = [&got](const QString& id, const QString& reason) {
    got.push_back(id + ":" + reason);
  };
  put<CallCallbackStorage, OnCallReasonFn>(calls, &CallCallbackStorage::_onCallCancelled, record);
  put<CallCallbackStorage, OnCallReasonFn>(calls, &CallCallbackStorage::_onCallEnded, record);
  put<CallCallbackStorage, OnCallReasonFn>(calls, &CallCallbackStorage::_onCallTimeout, record);

  struct Case {
    const char* name;
    void (*entry)(char*, char*, void*);
    const char* reason;
    QString expected;
  };
  const std::array cases{
      Case{"cancelled null", &entries::onCallCancelled, nullptr, "c:unknown"},
      Case{"cancelled empty", &entries::onCallCancelled, "", "c:"},
      Case{"ended null", &entries::onCallEnded, nullptr, "c:hangup"},
      Case{"ended given", &entries::onCallEnded, "busy", "c:busy"},
      Case{"timeout null", &entries::onCallTimeout, nullptr, "c:timeout"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    got.clear();
    k.entry(c("c"), c(k.reason), calls.get());
    drainMainThread();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], k.expected);
  }

  logLines.clear();
  entries::onLog(nullptr, c("line"), log.get());
  entries::onLog(c("WARN"), nullptr, log.get());
  drainMainThread();
  EXPECT_EQ(logLines, (std::vector<QString>{"INFO line", "WARN "}));
}

TEST_F(CallbackEntriesTest, PresenceAndTyping) {
  std::vector<std::pair<bool, std::optional<QDateTime>>> presence;
  put<CallbackStorage, OnPresenceFn>(
      general, &CallbackStorage::_onPresence,
      [&](const QString&, bool online, const std::optional<QDateTime>& seen) {
        presence.emplace_back(online, seen);
      });
  entries::onPresence(c("u"), 0, 0, general.get());
  entries::onPresence(c("u"), 2, -5, general.get());
  entries::onPresence(c("u"), 1, 1500, general.get());
  entries::onPresence(nullptr, 1, 1500, general.get());
  drainMainThread();
  ASSERT_EQ(presence.size(), 3u);
  EXPECT_FALSE(presence[0].first);
  EXPECT_FALSE(presence[0].second.has_value());
  EXPECT_TRUE(presence[1].first);
  EXPECT_FALSE(presence[1].second.has_value());
  ASSERT_TRUE(presence[2].second.has_value());
  EXPECT_EQ(presence[2].second->toMSecsSinceEpoch(), 1500);

  std::vector<std::pair<QString, std::optional<PeerActivity>>> typing;
  put<CallbackStorage, OnDirectTypingFn>(
      general, &CallbackStorage::_onDirectTyping,
      [&](const QString& user, std::optional<PeerActivity> a) { typing.emplace_back(user, a); });
  entries::onTyping(c("group-1"), c("u1"), 1, general.get());
  entries::onTyping(nullptr, c("u2"), 2, general.get());
  entries::onTyping(c(""), c("u3"), 0, general.get());
  entries::onTyping(nullptr, nullptr, 1, general.get());
  drainMainThread();
  ASSERT_EQ(typing.size(), 2u);
  EXPECT_EQ(typing[0].first, "u2");
  EXPECT_EQ(typing[0].second, PeerActivity::recordingAudio);
  EXPECT_EQ(typing[1].first, "u3");
  EXPECT_FALSE(typing[1].second.has_value());
}

TEST_F(CallbackEntriesTest, DocumentsThatDoNotDecodeGetTheirFallbacks) {
  std::vector<std::pair<QStringList, size_t>> searches;
  put<CallbackStorage, OnUserSearchResultFn>(
      general, &CallbackStorage::_onUserSearchResult,
      [&](const QStringList& m, const std::vector<GroupInfoWire>& ch) {
        searches.emplace_back(m, ch.size());
      });
  entries::onUserSearchResult(c("not json"), general.get());
  entries::onUserSearchResult(nullptr, general.get());
  entries::onUserSearchResult(c(R"({"matches":["p1"],"channels":[{"room_id":"c1"}]})"),
                              general.get());

  struct Password {
    std::optional<QString> access, refresh;
    int64_t expires;
    std::optional<QString> error;
    bool operator==(const Password&) const = default;
  };
  std::vector<Password> passwords;
  put<CallbackStorage, OnPasswordChangedFn>(
      general, &CallbackStorage::_onPasswordChanged,
      [&](const std::optional<QString>& a, const std::optional<QString>& r, int64_t e,
          const std::optional<QString>& err) {
        passwords.push_back({a, r, e, err});
      });
  entries::onPasswordChanged(c(R"({"error":"bad"})"), general.get());
  entries::onPasswordChanged(c(R"({"access_token":"a","expires_in":900,"refresh_token":"r"})"),
                             general.get());
  entries::onPasswordChanged(c("{oops"), general.get());

  int deleted = 0, cleared = 0, events = 0, groups = 0;
  put<CallbackStorage, OnMessageDeletedFn>(general, &CallbackStorage::_onMessageDeleted,
                                           [&](const MessageDeletedPayload&) { ++deleted; });
  put<CallbackStorage, OnChatClearedFn>(general, &CallbackStorage::_onChatCleared,
                                        [&](const ChatClearedPayload&) { ++cleared; });
  put<CallbackStorage, OnMessageEventFn>(general, &CallbackStorage::_onMessageEvent,
                                         [&](const MessageEventPayload&) { ++events; });
  put<CallbackStorage, OnGroupFn>(general, &CallbackStorage::_onGroup,
                                  [&](const GroupNotice&) { ++groups; });
  entries::onMessageDeleted(nullptr, general.get());
  entries::onChatCleared(nullptr, general.get());
  entries::onMessageEvent(nullptr, general.get());
  entries::onMessageEvent(c(R"({"kind":"edit"})"), general.get());
  entries::onGroup(nullptr, general.get());
  entries::onGroup(c(R"({"type":"keys","room":"g"})"), general.get());
  drainMainThread();

  ASSERT_EQ(searches.size(), 3u);
  EXPECT_TRUE(searches[0].first.isEmpty());
  EXPECT_EQ(searches[0].second, 0u);
  EXPECT_TRUE(searches[1].first.isEmpty());
  EXPECT_EQ(searches[2].first, QStringList{"p1"});
  EXPECT_EQ(searches[2].second, 1u);
  EXPECT_EQ(passwords, (std::vector<Password>{{std::nullopt, std::nullopt, 0, QString("bad")},
                                              {QString("a"), QString("r"), 900, std::nullopt},
                                              {std::nullopt, std::nullopt, 0, std::nullopt}}));
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(groups, 1);
}

TEST_F(CallbackEntriesTest, DocumentsOverTheLimitsAreRefusedWithADebugLine) {
  int messages = 0, deleted = 0, cleared = 0, events = 0;
  std::vector<GroupNotice> notices;
  std::vector<QStringList> searches;
  std::vector<std::optional<QString>> tokens;
  put<CallbackStorage, OnMessageFn>(
      general, &CallbackStorage::_onMessage,
      [&](const std::string&, const std::string&, const std::string&, const std::string&, int64_t,
          const std::vector<TextEntity>&) { ++messages; });
  put<CallbackStorage, OnMessageDeletedFn>(general, &CallbackStorage::_onMessageDeleted,
                                           [&](const MessageDeletedPayload&) { ++deleted; });
  put<CallbackStorage, OnChatClearedFn>(general, &CallbackStorage::_onChatCleared,
                                        [&](const ChatClearedPayload&) { ++cleared; });
  put<CallbackStorage, OnMessageEventFn>(general, &CallbackStorage::_onMessageEvent,
                                         [&](const MessageEventPayload&) { ++events; });
  put<CallbackStorage, OnGroupFn>(general, &CallbackStorage::_onGroup,
                                  [&](const GroupNotice& n) { notices.push_back(n); });
  put<CallbackStorage, OnUserSearchResultFn>(
      general, &CallbackStorage::_onUserSearchResult,
      [&](const QStringList& m, const std::vector<GroupInfoWire>&) { searches.push_back(m); });
  put<CallbackStorage, OnPasswordChangedFn>(
      general, &CallbackStorage::_onPasswordChanged,
      [&](const std::optional<QString>& a, const std::optional<QString>&, int64_t,
          const std::optional<QString>&) { tokens.push_back(a); });

  std::string deep;
  for (int i = 0; i < 50'000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(50'000, '}');
  auto with = [&deep](std::string head) { return head + R"("extra":)" + deep + "}"; };
  const std::string notice =
      with(R"({"type":"event","room":"g-1","message_id":"e1","kind":"edit","body":{},)");
  const std::string large =
      R"({"type":"event","room":"g-1","text":")" + std::string(size_t{17} << 20, 'x') + R"("})";
  logLines.clear();
  entries::onGroup(c(notice.c_str()), general.get());
  entries::onGroup(c(large.c_str()), general.get());
  entries::onMessageJSON(
      c(with(R"({"sender":"b","target":"a","message_id":"m","ts":1,"body":"x",)").c_str()),
      general.get());
  entries::onMessageEvent(c(with(R"({"sender":"b","target":"a","message_id":"e","ts":1,)"
                                 R"("kind":"edit","body":{},)")
                                .c_str()),
                          general.get());
  entries::onMessageDeleted(c(with("{").c_str()), general.get());
  entries::onChatCleared(c(with("{").c_str()), general.get());
  entries::onUserSearchResult(c(with(R"({"matches":["p1"],)").c_str()), general.get());
  entries::onPasswordChanged(c(with(R"({"access_token":"a",)").c_str()), general.get());
  // The stream goes on.
  entries::onGroup(c(R"({"type":"keys","room":"g-1"})"), general.get());
  drainMainThread();

  EXPECT_EQ(messages, 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(cleared, 0);
  EXPECT_EQ(events, 0);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].type, "keys");
  EXPECT_EQ(searches, (std::vector<QStringList>{QStringList{}}));
  EXPECT_EQ(tokens, (std::vector<std::optional<QString>>{std::nullopt}));
  const QString deepLine = QStringLiteral(" refused: document nested too deep");
  EXPECT_EQ(logLines,
            (std::vector<QString>{
                "DEBUG client: group notice" + deepLine,
                "DEBUG client: group notice refused: document too large",
                "DEBUG client: message" + deepLine, "DEBUG client: message event" + deepLine,
                "DEBUG client: deleted message" + deepLine, "DEBUG client: cleared chat" + deepLine,
                "DEBUG client: user search result" + deepLine,
                "DEBUG client: password change result" + deepLine}));
}

TEST_F(CallbackEntriesTest, MessageDocumentMarksSuspectAndHandsOnItsEntities) {
  std::vector<QString> suspects;
  entries::installSuspectMessageRecorder([&](const QString& id) { suspects.push_back(id); });
  std::vector<std::vector<TextEntity>> entities;
  put<CallbackStorage, OnMessageFn>(
      general, &CallbackStorage::_onMessage,
      [&](const std::string&, const std::string&, const std::string&, const std::string&, int64_t,
          const std::vector<TextEntity>& e) { entities.push_back(e); });
  entries::onMessageJSON(
      c(R"({"sender":"a","target":"b","message_id":"m1","ts":1,"body":"x","entities":[]})"),
      general.get());
  entries::onMessageJSON(c(R"({"sender":"a","target":"b","message_id":"m2","ts":1,"body":"x",)"
                           R"("entities":[{"type":"bold","offset":0,"length":1}],)"
                           R"("security":"encrypted"})"),
                         general.get());
  entries::onMessageJSON(nullptr, general.get());
  drainMainThread();
  ASSERT_EQ(entities.size(), 2u);
  EXPECT_TRUE(entities[0].empty());
  EXPECT_EQ(entities[1], (std::vector<TextEntity>{{"bold", 0, 1, std::nullopt}}));
  EXPECT_TRUE(suspects.empty());

  markClosed(*general);
  entries::onMessageJSON(
      c(R"({"sender":"a","target":"b","message_id":"m3","ts":1,"body":"x","security":"suspect"})"),
      general.get());
  drainMainThread();
  EXPECT_EQ(suspects, std::vector<QString>{"m3"});
  EXPECT_EQ(entities.size(), 2u);
  entries::installSuspectMessageRecorder({});
}

// The plain message form's texts reach the handler as valid UTF-8: a
// malformed sequence reads as U+FFFD, a missing text as an empty one.
TEST_F(CallbackEntriesTest, PlainMessageTextsAreHandedOnAsValidUtf8) {
  std::vector<std::vector<std::string>> heard;
  put<CallbackStorage, OnMessageFn>(
      general, &CallbackStorage::_onMessage,
      [&](const std::string& sender, const std::string& target, const std::string& id,
          const std::string& body, int64_t ts, const std::vector<TextEntity>&) {
        heard.push_back({sender, target, id, body, std::to_string(ts)});
      });
  entries::onMessage(c("alice"), c("bob"), c("m1"), c("caf\xc3\xa9 \xff"), 5, general.get());
  entries::onMessage(nullptr, c("bob"), c("m2"), c("\xff"), 6, general.get());
  drainMainThread();
  EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{
                       {"alice", "bob", "m1", "caf\xc3\xa9 \xef\xbf\xbd", "5"},
                       {"", "bob", "m2", "\xef\xbf\xbd", "6"}}));
}

TEST_F(CallbackEntriesTest, MessageWithoutHandlerIsReportedOnlyWhileOpen) {
  entries::onMessage(c("alice"), c("bob"), c("m1"), c("hi"), 5, general.get());
  drainMainThread();
  EXPECT_EQ(logLines,
            std::vector<QString>{"ERROR message m1 from alice dropped: no message handler yet"});

  logLines.clear();
  entries::onMessage(c("alice"), c("bob"), c("m2"), c("hi"), 5, general.get());
  markClosed(*general);  // the queued event is delivered after closing
  entries::onMessage(c("alice"), c("bob"), c("m3"), c("hi"), 5, general.get());
  drainMainThread();
  EXPECT_TRUE(logLines.empty());
}

TEST_F(CallbackEntriesTest, ClosedStorageDropsQueuedEventsAndKeepsNoHandler) {
  int connects = 0;
  put<CallbackStorage, OnConnectFn>(general, &CallbackStorage::_onConnect, [&] { ++connects; });
  entries::onConnect(general.get());
  markClosed(*general);
  entries::onConnect(general.get());
  drainMainThread();
  EXPECT_EQ(connects, 0);

  auto kept = std::make_shared<int>(0);
  put<CallbackStorage, OnConnectFn>(general, &CallbackStorage::_onConnect, [kept] {});
  EXPECT_EQ(kept.use_count(), 1);  // a closed storage does not keep the handler
}

TEST_F(CallbackEntriesTest, TokenProviderAnswersSynchronously) {
  EXPECT_EQ(entries::tokenProvider(general.get()), nullptr);
  EXPECT_EQ(entries::tokenProvider(nullptr), nullptr);

  std::optional<QString> answer;
  put<CallbackStorage, TokenProviderFn>(general, &CallbackStorage::_tokenProvider,
                                        [&] { return answer; });
  EXPECT_EQ(entries::tokenProvider(general.get()), nullptr);
  answer = QString();
  char* empty = entries::tokenProvider(general.get());
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  std::free(empty);
  answer = QString::fromUtf8("{\"token\":\"t\xc3\xa9\",\"expires_in\":60}");
  char* doc = entries::tokenProvider(general.get());
  ASSERT_NE(doc, nullptr);
  EXPECT_STREQ(doc, "{\"token\":\"t\xc3\xa9\",\"expires_in\":60}");
  std::free(doc);

  markClosed(*general);
  EXPECT_EQ(entries::tokenProvider(general.get()), nullptr);
}

TEST_F(CallbackEntriesTest, FramesRunInlineWithACopyOfTheirBytes) {
  std::vector<std::pair<bool, QByteArray>> frames;
  const Qt::HANDLE caller = QThread::currentThreadId();
  bool inlineCall = true;
  put<MediaCallbackStorage, OnVideoFrameFn>(
      media, &MediaCallbackStorage::_onVideoFrame,
      [&](uint32_t, uint32_t, uint32_t, bool key, const QByteArray& payload) {
        inlineCall = inlineCall && QThread::currentThreadId() == caller;
        frames.emplace_back(key, payload);
      });
  int audio = 0;
  put<MediaCallbackStorage, OnAudioFrameFn>(
      media, &MediaCallbackStorage::_onAudioFrame,
      [&](uint32_t, uint32_t, uint32_t, const QByteArray&) { ++audio; });

  unsigned char bytes[] = {1, 2, 3};
  entries::onVideoFrame(1, 2, 3, 1, bytes, 3, media.get());
  bytes[0] = 9;
  entries::onVideoFrame(1, 2, 3, 0, bytes, 2, media.get());
  entries::onVideoFrame(1, 2, 3, 0, nullptr, 2, media.get());
  entries::onAudioFrame(1, 2, 3, bytes, 0, media.get());
  entries::onAudioFrame(1, 2, 3, bytes, -1, media.get());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(inlineCall);
  EXPECT_EQ(frames[0], std::make_pair(true, QByteArray("\x01\x02\x03", 3)));
  EXPECT_EQ(frames[1], std::make_pair(false, QByteArray("\x09\x02", 2)));
  EXPECT_EQ(audio, 0);

  markClosed(*media);
  entries::onVideoFrame(1, 2, 3, 1, bytes, 3, media.get());
  EXPECT_EQ(frames.size(), 2u);
}

TEST_F(CallbackEntriesTest, AvatarBytesAreCopiedOnlyWhenPresent) {
  std::vector<std::pair<QString, std::optional<QByteArray>>> got;
  put<CallbackStorage, OnDocumentBytesFn>(
      general, &CallbackStorage::_onAvatarResult,
      [&](const QString& doc, const std::optional<QByteArray>& b) { got.emplace_back(doc, b); });
  unsigned char png[] = {0x89, 'P'};
  entries::onAvatarResult(nullptr, png, 2, general.get());
  entries::onAvatarResult(c("{\"req_id\":\"a1\"}"), nullptr, 5, general.get());
  drainMainThread();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].first, "{}");
  EXPECT_EQ(got[0].second, QByteArray("\x89P", 2));
  EXPECT_FALSE(got[1].second.has_value());
}

TEST_F(CallbackEntriesTest, HandlerMayClearItselfWhileRunning) {
  int sent = 0;
  auto storage = general;
  put<CallbackStorage, OnMessageSentFn>(
      general, &CallbackStorage::_onMessageSent, [&sent, storage](const QString&) {
        ++sent;
        put<CallbackStorage, OnMessageSentFn>(storage, &CallbackStorage::_onMessageSent, {});
      });
  entries::onMessageSent(c("m1"), general.get());
  entries::onMessageSent(c("m2"), general.get());
  entries::onMessageSent(nullptr, general.get());
  drainMainThread();
  EXPECT_EQ(sent, 1);
}

TEST_F(CallbackEntriesTest, EventsFromManyThreadsArriveOnTheMainThreadInPostingOrder) {
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::vector<int>> seen(kThreads);
  bool onMain = true;
  put<CallbackStorage, OnMessageSentFn>(
      general, &CallbackStorage::_onMessageSent, [&](const QString& id) {
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        const QStringList parts = id.split(':');
        seen[parts[0].toInt()].push_back(parts[1].toInt());
      });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string id = std::to_string(t) + ":" + std::to_string(i);
        entries::onMessageSent(id.data(), general.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  drainMainThread();
  EXPECT_TRUE(onMain);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

}  // namespace
}  // namespace kandro::app
