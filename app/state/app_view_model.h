// `AppViewModel`: the app-wide state of the application. It publishes the
// chat list, the contacts, the user-search results, the unknown senders and
// the terms flag, owns the peer status store and the group service, and is
// the switchboard between the SDK's events (through the client wrapper) and
// the store: incoming messages, placeholders of messages waiting for keys,
// offered files, media and sealed files, edits, reactions and receipts,
// deletions and cleared chats. It also sends this device's receipts, typing,
// recording and presence queries, and passes call events to the call view
// model.
//
// Chat changes are coalesced: handlers call `noteChatChanged`, and one queued
// flush per main-loop turn saves the store once, reloads the chat list once
// and announces `chatMessagesUpdated` once per changed chat.
//
// Every closure the app state installs on a client, a service or the
// notification bus holds it weakly: nothing outside extends its lifetime.
//
// Thread safety: a main-thread object. Every operation, callback, timer and
// queued flush runs on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"
#include "app/client/terms_version.h"
#include "app/state/peer_status_store.h"
#include "app/state/state_clock.h"
#include "app/state/state_links.h"
#include "app/store/storage_service.h"

class QSettings;

namespace kandro::app {
class AppNotifications;
}

namespace kandro::state {

// What the app state is built with besides the chat view model.
struct AppStateOptions {
  // The store; required, and it outlives the app state.
  store::StorageService* storage = nullptr;
  // The app's notifications, heard once started and announced on; required,
  // and it outlives the app state.
  app::AppNotifications* notices = nullptr;
  // Timers and the current time; a QTimer-based clock when null.
  std::shared_ptr<StateClock> clock;
  // The group service the app state owns; none while the groups are absent.
  std::unique_ptr<GroupHost> groups;
  // The shared encryption marks; none when end-to-end encryption is absent.
  EncryptionMarks* marks = nullptr;
  // Adds a note's wire id to the media chain's heard set.
  std::function<void(const std::string&)> markHeard;
  // Writes the share tool's targets file.
  std::function<void(const std::vector<ShareTarget>&)> writeShareTargets;
  // Shows a desktop notification of an incoming message, unless the window
  // is in front: the chat's title, the text, and the chat ids (room,
  // sender) that a click opens.
  std::function<void(const std::string& title, const std::string& body, const std::string& roomId,
                     const std::string& senderId)>
      notifyIncoming;
  // The user defaults; the application's default settings when empty.
  QString settingsFile;
};

class AppViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int chatsVersion READ chatsVersion NOTIFY chatsChanged)
  Q_PROPERTY(bool termsPending READ termsPending NOTIFY termsPendingChanged)
  Q_PROPERTY(
      QStringList userSearchResults READ userSearchResultsList NOTIFY userSearchResultsChanged)
  Q_PROPERTY(bool applicationActive READ applicationActive WRITE setApplicationActive NOTIFY
                 applicationActiveChanged)

 public:
  // The current terms version; a stored or reported version counts when it
  // does not sort before it.
  static constexpr const char* kTermsVersion = app::kCurrentTermsVersion;
  static constexpr double kReceiptDelaySeconds = 2.0;
  static constexpr double kTypingRepeatSeconds = 3.5;
  static constexpr double kTypingStopSeconds = 5.0;
  static constexpr double kRecordingRepeatSeconds = 3.5;
  static constexpr double kPresencePollSeconds = 60.0;
  static constexpr double kCatchUpSoundSeconds = 120.0;

  struct PendingCallBack {
    std::string peerID;
    std::string kind;
    Date expires;
  };

  AppViewModel(ChatHost& kandroVM, AppStateOptions options, QObject* parent = nullptr);
  ~AppViewModel() override;

  // --- published state ---
  const std::vector<store::ChatPtr>& chats() const { return chats_; }
  int chatsVersion() const { return chatsVersion_; }
  const std::vector<store::ContactPtr>& contacts() const { return contacts_; }
  void setContacts(std::vector<store::ContactPtr> contacts);
  const std::set<std::string>& unknownSenders() const { return unknownSenders_; }
  const std::vector<std::string>& userSearchResults() const { return userSearchResults_; }
  QStringList userSearchResultsList() const;
  const std::vector<app::GroupInfoWire>& channelSearchResults() const {
    return channelSearchResults_;
  }
  bool termsPending() const { return termsPending_; }
  // The chats last offered to the share tool (empty until the first list).
  const std::vector<ShareTarget>& shareTargets() const { return lastShareTargets_; }
  PeerStatusStore& peerStatus() { return *peerStatus_; }
  // The group service, none while the groups are absent.
  GroupHost* groupHost() const { return groups_.get(); }

  // --- screen-written state ---
  std::optional<store::Uuid> visibleChatId() const { return visibleChatId_; }
  void setVisibleChatId(std::optional<store::Uuid> id) { visibleChatId_ = id; }
  bool peeking() const { return peeking_; }
  void setPeeking(bool peeking) { peeking_ = peeking; }
  bool applicationActive() const { return applicationActive_; }
  void setApplicationActive(bool active);
  void setLogHandler(std::function<void(const std::string&)> handler) {
    logHandler_ = std::move(handler);
  }
  void setCallVM(CallHost* callVM) { callVM_ = callVM; }
  void setPendingCallBack(std::optional<PendingCallBack> request) {
    pendingCallBack_ = std::move(request);
  }
  bool catchingUp() const { return catchingUp_; }
  bool firstSync() const { return firstSync_; }

  // --- lifecycle and wiring ---
  void start();
  void reloadChats();
  void noteChatChanged(std::optional<store::Uuid> chatId);
  void subscribeToClientCallbacks();
  void subscribeToCallCallbacks();
  void subscribeToStatusCallbacks(StateClient& client);
  // A new client, not yet connected: its callbacks and the call model's
  // events are installed before the connect starts.
  void onClientCreated();
  void onClientConnected();
  void onClientDisconnected();
  // The session is down until the next connect: peers' presence is not known.
  void onClientConnectionLost();
  void log(const std::string& text);
  bool isChatOnScreen(const store::Chat& chat) const;

  // --- incoming traffic ---
  void handleServiceNotice(const std::string& body);
  void handleIncomingMessage(const std::string& sender, const std::string& target,
                             const std::string& messageId, const std::string& body, std::int64_t ts,
                             const std::vector<store::TextEntity>& entities);
  void onMessageEvent(const app::MessageEventPayload& event);
  void onMediaEvent(const app::MessageEventPayload& event, const store::MediaPayload& media,
                    const std::string& peer, bool isOwn);
  bool dropWaitingPlaceholder(const std::string& messageId, const store::Chat& chat);
  bool dropFileAnnouncement(const std::string& fileId, const store::Chat& chat, bool isOwn);
  void handleWaitingMessage(const std::string& sender, const std::string& target,
                            const std::string& messageId, std::int64_t ts);
  void handleFileAvailable(const std::string& sender, const std::string& fileId,
                           const std::string& fileName, std::int64_t size,
                           const std::string& recipient);
  void onMessageDeleted(const app::MessageDeletedPayload& payload);
  void onChatCleared(const app::ChatClearedPayload& payload);
  void onChatDeleted(const app::ChatClearedPayload& payload);
  void recordSealedMediaSent(const std::string& json);
  void onUserSearchResult(const std::vector<std::string>& users,
                          const std::vector<app::GroupInfoWire>& channels);
  void onPresence(const std::string& peer, bool online, const std::optional<Date>& lastSeen);
  void onDirectTyping(const std::string& peer, const std::optional<PeerActivity>& activity);

  // --- receipts and delivery state ---
  void scheduleReceipts(const store::Chat& chat, bool wantsRead);
  void acknowledgeMedia(const std::string& fileId);
  void applyReceiptEvent(const store::EventPtr& row, bool isOwn);
  void storePlayedReceipt(const store::EventPtr& row);
  void onMessageSent(const std::string& messageId);
  void markSendFailed(const std::string& messageId, const std::string& code);

  // --- this device's activity signals ---
  void startPresencePolling(const store::Chat& chat);
  void stopChatSignals(const store::Chat& chat);
  void scheduleTypingStop(const std::string& text, const std::string& peer);
  void stopTyping(const std::string& peer);
  bool sendTyping(const std::string& peer, bool typing);
  void startRecordingSignal(PeerActivity activity, const std::string& peer);
  void stopRecordingSignal(const std::string& peer);

  // --- calls and terms ---
  void runPendingCallBack();
  void checkTerms();
  // `done` (optional) receives whether the service confirmed a current version.
  void acceptTerms(std::function<void(bool)> done = {});
  // Also written by the terms gate, which closes itself this way when the
  // user signs out instead of accepting.
  void setTermsPending(bool pending);

 signals:
  void chatsChanged();
  void contactsChanged();
  void unknownSendersChanged();
  void userSearchResultsChanged();
  void channelSearchResultsChanged();
  void termsPendingChanged();
  void applicationActiveChanged();

 private:
  void flushChanges();
  void removeSelfChat();
  void wireGroupService(StateClient& client);
  void receiveMessage(const std::string& sender, const std::string& target,
                      const std::string& messageId, const std::string& body, std::int64_t ts,
                      const std::vector<store::TextEntity>& entities);
  void onSealedFileEvent(const app::MessageEventPayload& event, const store::MediaPayload& media,
                         const std::string& peer, bool isOwn);
  // The incoming side effects shared by messages and media (peer status,
  // receipts, unread count, unknown sender, sound).
  void noteIncoming(store::Chat& chat, const std::string& sender, Date timestamp, bool replaced);
  void sendPendingReceipts(const std::string& peer);
  void postChatMessagesUpdated(const store::Uuid& chatId);
  bool readReceiptsEnabled() const;
  std::optional<std::string> acceptedTermsVersion(const std::string& userId) const;
  void storeAcceptedTermsVersion(const std::string& userId, const std::string& version);
  std::unique_ptr<QSettings> settings() const;
  Date timestampFromMillis(std::int64_t ts) const;
  void saveStore();

  ChatHost& kandroVM_;
  store::StorageService& storage_;
  app::AppNotifications& notices_;
  std::shared_ptr<StateClock> clock_;
  std::unique_ptr<GroupHost> groups_;
  EncryptionMarks* marks_;
  std::function<void(const std::string&)> markHeard_;
  std::function<void(const std::vector<ShareTarget>&)> writeShareTargets_;
  decltype(AppStateOptions::notifyIncoming) notifyIncoming_;
  QString settingsFile_;

  std::vector<store::ChatPtr> chats_;
  int chatsVersion_ = 0;
  std::vector<store::ContactPtr> contacts_;
  std::set<std::string> unknownSenders_;
  std::optional<store::Uuid> visibleChatId_;
  bool peeking_ = false;
  bool catchingUp_ = false;
  std::set<store::Uuid> changedChats_;
  bool changeFlushScheduled_ = false;
  bool firstSync_ = false;
  // The client asks for the history once per connect and the service ends
  // each ask with one final acknowledgement. The news of a connect and the
  // acknowledgement come on different client tasks, so the acknowledgement
  // may overtake its connect; counting both keeps such a connect from
  // raising catch-up flags that nothing would clear any more. At most one
  // acknowledgement is ahead of the connects, and none across a disconnect.
  int connectsHeard_ = 0;
  int finalAcksHeard_ = 0;
  std::vector<std::string> userSearchResults_;
  std::vector<app::GroupInfoWire> channelSearchResults_;
  std::function<void(const std::string&)> logHandler_;
  CallHost* callVM_ = nullptr;
  std::optional<PendingCallBack> pendingCallBack_;
  std::vector<ShareTarget> lastShareTargets_;
  std::unique_ptr<PeerStatusStore> peerStatus_;
  std::map<std::string, TimerPtr> receiptWork_;
  std::map<std::string, bool> receiptWantsRead_;
  TimerPtr presenceTimer_;
  std::map<std::string, Date> typingSentAt_;
  std::map<std::string, TimerPtr> typingStopWork_;
  std::map<std::string, TimerPtr> recordingTimers_;
  bool termsPending_ = false;
  bool applicationActive_ = true;
  bool started_ = false;
  std::vector<QMetaObject::Connection> subscriptions_;
};

}  // namespace kandro::state
