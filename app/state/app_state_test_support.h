// Test fixture of the app state: a real store in a temporary folder, a manual
// clock, and fakes of the neighbours at their narrow surfaces (the client
// wrapper, the chat and call view models, the group service and the
// encryption marks). Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSettings>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client/app_notifications.h"
#include "app/state/app_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/store_test_support.h"

namespace kandro::state::testing {

using store::Date;

struct SentReceipt {
  std::string peer;
  std::string wireId;
  std::string status;
  Date at;
};

struct TypingCall {
  std::string peer;
  int code = 0;
  bool group = false;
  Date at;
};

class FakeClient final : public StateClient {
 public:
  explicit FakeClient(const ManualClock& clock) : clock_(clock) {}

  void setOnMessage(MessageHandler h) override { onMessage = std::move(h); }
  void setOnFileAvail(FileAvailHandler h) override { onFileAvail = std::move(h); }
  void setOnUserSearchResult(UserSearchHandler h) override { onUserSearch = std::move(h); }
  void setOnMessageDeleted(MessageDeletedHandler h) override { onMessageDeleted = std::move(h); }
  void setOnChatCleared(ChatClearedHandler h) override { onChatCleared = std::move(h); }
  void setOnMessageEvent(MessageEventHandler h) override { onMessageEvent = std::move(h); }
  void setOnCallInviteAck(CallInviteAckHandler h) override { onCallInviteAck = std::move(h); }
  void setOnCallStatus(CallStatusHandler h) override { onCallStatus = std::move(h); }
  void setOnMessageSent(MessageSentHandler h) override { onMessageSent = std::move(h); }
  void setOnPresence(PresenceHandler h) override { onPresence = std::move(h); }
  void setOnDirectTyping(DirectTypingHandler h) override { onDirectTyping = std::move(h); }

  void submitHeld() override { ++submitHeldCalls; }
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                         const std::string& status) override {
    if (!acceptSends) return std::nullopt;
    receipts.push_back({peer, wireId, status, clock_.now()});
    return "rcpt-" + std::to_string(receipts.size());
  }
  bool sendDirectTyping(const std::string& peer, int code) override {
    typing.push_back({peer, code, false, clock_.now()});
    return acceptSends;
  }
  bool sendGroupTyping(const std::string& room, int state) override {
    typing.push_back({room, state, true, clock_.now()});
    return acceptSends;
  }
  bool queryPresence(const std::string& peer) override {
    presenceQueries.push_back({peer, clock_.now()});
    return acceptSends;
  }
  void terms(const std::string& version,
             std::function<void(std::optional<std::string>)> done) override {
    termsRequests.push_back(version);
    done(termsReply);
  }
  std::string identityText() const override { return "FakeClient"; }

  MessageHandler onMessage;
  FileAvailHandler onFileAvail;
  UserSearchHandler onUserSearch;
  MessageDeletedHandler onMessageDeleted;
  ChatClearedHandler onChatCleared;
  MessageEventHandler onMessageEvent;
  CallInviteAckHandler onCallInviteAck;
  CallStatusHandler onCallStatus;
  MessageSentHandler onMessageSent;
  PresenceHandler onPresence;
  DirectTypingHandler onDirectTyping;

  bool acceptSends = true;
  int submitHeldCalls = 0;
  std::vector<SentReceipt> receipts;
  std::vector<TypingCall> typing;
  std::vector<std::pair<std::string, Date>> presenceQueries;
  std::vector<std::string> termsRequests;
  std::optional<std::string> termsReply;

 private:
  const ManualClock& clock_;
};

class FakeChatHost final : public ChatHost {
 public:
  StateClient* client() override { return client_; }
  std::string selfId() const override { return selfId_; }
  void logDebug(const std::string& text) override { debugLines.push_back(text); }
  void playMessageSound(const store::Uuid& chatId, bool deferred) override {
    sounds.push_back({chatId, deferred});
  }
  void autoDownloadIfNeeded(const store::MessagePtr& row) override { autoDownloads.push_back(row); }
  void removeShownMessages(const std::string& wireId) override { removedShown.push_back(wireId); }

  StateClient* client_ = nullptr;
  std::string selfId_ = "me";
  std::vector<std::string> debugLines;
  std::vector<std::pair<store::Uuid, bool>> sounds;
  std::vector<store::MessagePtr> autoDownloads;
  std::vector<std::string> removedShown;
};

class FakeMarks final : public EncryptionMarks {
 public:
  bool takeWaiting(const std::string& messageId) override {
    taken.push_back(messageId);
    auto it = waiting.find(messageId);
    if (it == waiting.end()) return false;
    const bool showsRow = it->second;
    waiting.erase(it);
    return showsRow;
  }
  void setOnWaitingMessage(WaitingHandler h) override { onWaiting = std::move(h); }

  std::map<std::string, bool> waiting;  // id -> shows a placeholder row
  std::vector<std::string> taken;
  WaitingHandler onWaiting;
};

class FakeCallHost final : public CallHost {
 public:
  void attachClient(StateClient& client) override { attached = &client; }
  void queryPushOriginCall() override { ++pushOriginQueries; }
  void transportDisconnected() override { ++disconnects; }
  void onInviteAck(const std::string& callId, const std::string& calleeId,
                   const std::string& roomId, const std::string& kind) override {
    inviteAcks.push_back({callId, calleeId, roomId, kind});
  }
  void onCallEnded(const std::string& callId, const std::string& status) override {
    callStatuses.push_back({callId, status});
  }
  CallState state() const override { return callState; }
  void startCall(const std::string& peerId, const std::string& chatId,
                 const std::string& kind) override {
    startedCalls.push_back({peerId, chatId, kind});
  }

  StateClient* attached = nullptr;
  int pushOriginQueries = 0;
  int disconnects = 0;
  CallState callState = CallState::idle;
  std::vector<std::vector<std::string>> inviteAcks;
  std::vector<std::vector<std::string>> callStatuses;
  std::vector<std::vector<std::string>> startedCalls;
};

struct GroupRecord {
  GroupServiceHooks hooks;
  std::vector<std::string> calls;
};

class FakeGroupHost final : public GroupHost {
 public:
  explicit FakeGroupHost(std::shared_ptr<GroupRecord> record) : record_(std::move(record)) {}
  void setHooks(GroupServiceHooks hooks) override {
    record_->hooks = std::move(hooks);
    record_->calls.push_back("setHooks");
  }
  void loadAvatars(const std::string& selfId) override {
    record_->calls.push_back("loadAvatars:" + selfId);
  }
  void attachClient(StateClient&) override { record_->calls.push_back("attachClient"); }
  void refreshList() override { record_->calls.push_back("refreshList"); }
  void transportDisconnected() override { record_->calls.push_back("transportDisconnected"); }

 private:
  std::shared_ptr<GroupRecord> record_;
};

class AppStateTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<ManualClock>(store::dateFromSeconds(1'800'000'000.0));
    client_ = std::make_unique<FakeClient>(*clock_);
    host_.client_ = client_.get();
    groups_ = std::make_shared<GroupRecord>();
    auto& bus = bus_;
    conns_.push_back(QObject::connect(&bus, &app::AppNotifications::chatDeleted,
                                      [this](const QString& id) { deleted_.push_back(id); }));
    settingsFile_ = QString::fromStdString((dir_.path() / "defaults.ini").string());
    makeViewModel();
  }

  void TearDown() override {
    for (const auto& c : conns_) QObject::disconnect(c);
    vm_.reset();
    drain();
  }

  void makeViewModel() {
    // The chats the store announces.
    storeChanges_.listen(s().announcements(), [this](const store::StoreChange& change) {
      for (const auto& entry : change.chats) {
        updated_.push_back(QString::fromStdString(entry.first.toString()));
      }
    });
    AppStateOptions o;
    o.storage = &s();
    o.notices = &bus_;
    o.clock = clock_;
    o.groups = std::make_unique<FakeGroupHost>(groups_);
    o.marks = &marks_;
    o.markHeard = [this](const std::string& id) { heard_.push_back(id); };
    o.writeShareTargets = [this](const std::vector<ShareTarget>& t) { targetWrites_.push_back(t); };
    // Each notified row as {chat's peer id, kind, text or file name or
    // media type, sender}.
    o.notifyArrival = [this](const store::Chat& chat, const store::KandroChatMessage& row) {
      const std::string what =
          row.body().value_or(row.fileName().value_or(row.mediaType().value_or("")));
      notified_.push_back({chat.peerKandroId(),
                           std::string(store::KandroChatMessage::rawValue(
                               row.kind().value_or(store::KandroChatMessage::MessageKind::text))),
                           what, row.senderKandroId()});
    };
    o.settingsFile = settingsFile_;
    vm_ = std::make_unique<AppViewModel>(host_, std::move(o));
    vm_->calls().setCallVM(&calls_);
  }

  // Runs the work queued on the main thread (routing hops and flushes).
  static void drain() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  void setDefault(const QString& key, const QVariant& value) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(key, value);
  }

  store::ChatPtr chatOf(const std::string& peer) { return s().chats().chat(peer); }
  std::vector<store::MessagePtr> rowsOf(const std::string& peer) {
    store::ChatPtr c = chatOf(peer);
    return c ? s().messages().messages(c->id(), std::nullopt, 1000)
             : std::vector<store::MessagePtr>{};
  }
  QString idText(const store::Chat& chat) { return QString::fromStdString(chat.id().toString()); }

  // A message from the peer through the client callback, handled at once.
  void deliver(const std::string& sender, const std::string& messageId, const std::string& body,
               std::int64_t ts = 0, const std::string& target = "me") {
    vm_->incoming().handleIncomingMessage(sender, target, messageId, body, ts, {});
  }

  app::MessageEventPayload event(const std::string& sender, const std::string& id,
                                 const std::string& kind, std::int64_t ts = 1'000,
                                 const std::string& target = "me") {
    app::MessageEventPayload e;
    e.sender = sender;
    e.target = target;
    e.messageId = id;
    e.ts = ts;
    e.kind = kind;
    return e;
  }

  // An incoming (or outgoing) media row of a note, stored 30 s ago.
  store::MessagePtr addNote(const std::string& peer = "alice", const std::string& wireId = "w1",
                            const std::string& fileId = "f1",
                            const std::string& mediaType = "voice", bool outgoing = false) {
    auto chat = s().chats().ensureChat(peer);
    auto m =
        addMessage(*chat, wireId, store::secondsSince1970(clock_->now()) - 30,
                   store::KandroChatMessage::MessageKind::media, outgoing, outgoing ? "me" : peer);
    m->setFileId(fileId);
    m->setMediaType(mediaType);
    EXPECT_TRUE(ctx().save().ok());
    return m;
  }

  std::int64_t millisAgo(double seconds) const {
    return static_cast<std::int64_t>((store::secondsSince1970(clock_->now()) - seconds) * 1000.0);
  }

  // The bus the app state hears and announces on.
  app::AppNotifications bus_;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<FakeClient> client_;
  FakeChatHost host_;
  FakeMarks marks_;
  FakeCallHost calls_;
  std::shared_ptr<GroupRecord> groups_;
  std::unique_ptr<AppViewModel> vm_;
  QString settingsFile_;
  std::vector<QMetaObject::Connection> conns_;
  store::StoreSubscription storeChanges_;
  std::vector<QString> updated_;
  std::vector<QString> deleted_;
  std::vector<std::string> heard_;
  std::vector<std::vector<ShareTarget>> targetWrites_;
  // The desktop notifications asked for: title, body, room id, sender id.
  std::vector<std::vector<std::string>> notified_;
};

}  // namespace kandro::state::testing
