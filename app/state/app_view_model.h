// `AppViewModel`: the app-wide state of the application. It publishes the
// chat list, the contacts, the user-search results and the terms flag, owns
// the peer status store and the group service, and is the switchboard
// between the SDK's events (through the client wrapper) and the store. The
// work itself is done by its parts, each with its own state:
// `IncomingMessages` (messages, placeholders of messages waiting for keys,
// offered files), `MediaEvents` (media and sealed files), `MessageEvents`
// (edits, reactions, receipts), `Receipts` (this device's receipts and the
// delivery state of its messages), `Deletions`, `ActivitySignals` (typing,
// recording and presence queries), `TermsCheck`, `CallLink` (call events and
// the call back), `HistoryCatchUp`, `ScreenState` and `ShareTargetOffer`.
// The app state installs the closures that lead to them and keeps what QML
// reads.
//
// Chat changes are coalesced: handlers call `noteChatsChanged`, and one queued
// flush per main-loop turn reloads the chat list once and saves the store
// once, whose announcement tells the views of the changed chats.
//
// Every closure the app state installs on a client, a service or the
// notification bus holds it weakly: nothing outside extends its lifetime.
//
// Thread safety: a main-thread object. Every operation, callback, timer and
// queued flush runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"
#include "app/state/activity_signals.h"
#include "app/state/call_link.h"
#include "app/state/chat_change_batch.h"
#include "app/state/deletions.h"
#include "app/state/history_catch_up.h"
#include "app/state/incoming_messages.h"
#include "app/state/media_events.h"
#include "app/state/message_events.h"
#include "app/state/peer_status_store.h"
#include "app/state/receipts.h"
#include "app/state/screen_state.h"
#include "app/state/share_target_offer.h"
#include "app/state/state_clock.h"
#include "app/state/state_context.h"
#include "app/state/state_links.h"
#include "app/state/terms_check.h"
#include "app/state/user_search_results.h"
#include "app/store/storage_service.h"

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
  // Shows a desktop notification of a peer's new message, file or media in
  // a chat that is not muted, unless the window is in front.
  std::function<void(const store::Chat& chat, const store::KandroChatMessage& row)> notifyArrival;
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
  AppViewModel(ChatHost& kandroVM, AppStateOptions options, QObject* parent = nullptr);
  ~AppViewModel() override;

  // --- published state ---
  const std::vector<store::ChatPtr>& chats() const { return chats_; }
  int chatsVersion() const { return chatsVersion_; }
  const std::vector<store::ContactPtr>& contacts() const { return contacts_; }
  void setContacts(std::vector<store::ContactPtr> contacts);
  QStringList userSearchResultsList() const;
  bool termsPending() const { return terms_->pending(); }
  // Also written by the terms gate, which closes itself this way when the
  // user signs out instead of accepting.
  void setTermsPending(bool pending) { terms_->setPending(pending); }
  bool applicationActive() const { return screen_.applicationActive(); }
  void setApplicationActive(bool active);
  // The chats last offered to the share tool (empty until the first list).
  const std::vector<ShareTarget>& shareTargets() const { return shareOffer_.targets(); }

  // --- the parts ---
  UserSearchResults& search() const { return *search_; }
  PeerStatusStore& peerStatus() { return *peerStatus_; }
  // The group service, none while the groups are absent.
  GroupHost* groupHost() const { return groups_.get(); }
  // What the screens write: the visible chat, peeking, the application in front.
  ScreenState& screen() { return screen_; }
  const HistoryCatchUp& catchUp() const { return catchUp_; }
  Receipts& receipts() { return *receipts_; }
  ActivitySignals& activity() { return *activity_; }
  IncomingMessages& incoming() { return *incoming_; }
  MediaEvents& media() { return *media_; }
  MessageEvents& events() { return *events_; }
  Deletions& deletions() { return *deletions_; }
  TermsCheck& terms() { return *terms_; }
  CallLink& calls() { return *calls_; }

  // --- lifecycle and wiring ---
  void setLogHandler(std::function<void(const std::string&)> handler) {
    context_.logHandler = std::move(handler);
  }
  void start();
  void reloadChats();
  // Changes of the chats this turn: the list is read and the store saved
  // once, in the next turn.
  void noteChatsChanged();
  void subscribeToClientCallbacks();
  void onClientConnected();
  void onClientDisconnected();
  void handleServiceNotice(const std::string& body);

 signals:
  void chatsChanged();
  void contactsChanged();
  void userSearchResultsChanged();
  void termsPendingChanged();
  void applicationActiveChanged();

 private:
  void wireGroupService(StateClient& client);

  StateContext context_;
  app::AppNotifications& notices_;
  std::unique_ptr<GroupHost> groups_;

  std::vector<store::ChatPtr> chats_;
  int chatsVersion_ = 0;
  std::vector<store::ContactPtr> contacts_;
  ChatChangeBatch changes_;
  // The subscriptions to the notifications; none until `start`.
  std::vector<QMetaObject::Connection> subscriptions_;

  ScreenState screen_;
  HistoryCatchUp catchUp_;
  ShareTargetOffer shareOffer_;
  std::unique_ptr<UserSearchResults> search_;
  std::unique_ptr<PeerStatusStore> peerStatus_;
  std::unique_ptr<Receipts> receipts_;
  std::unique_ptr<ActivitySignals> activity_;
  std::unique_ptr<IncomingMessages> incoming_;
  std::unique_ptr<MediaEvents> media_;
  std::unique_ptr<MessageEvents> events_;
  std::unique_ptr<Deletions> deletions_;
  std::unique_ptr<TermsCheck> terms_;
  std::unique_ptr<CallLink> calls_;
};

}  // namespace kandro::state
