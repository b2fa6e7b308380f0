// `ChatViewModel`: the app's one chat view model. It holds the open chat and
// its composer, and carries out what the screens ask of the service: sending,
// editing, reacting, deleting, forwarding, reports, files and media. The one
// client, the connection state and the sign-in flows are the session's,
// which the session view model owns: this view model reads the session
// through `SessionView` and serves it as its `SessionHooks`. The logout, the
// local wipe and the account deletion are `account::SessionViewModel`'s, the
// log export `account::LogExport`'s.
//
// The view model is a thin owner of its parts, each with its own state and
// built on what it is given (`ChatContext`, the open chat's rows, the parts
// it calls): the composer, the text sends, the message actions, the reports,
// the files and media with the transfer table, and the channel posts.
// Callers reach the part.
//
// Threads: the object lives on the main thread and every property is read and
// written there. Work that calls the SDK runs on the parts' shared workers
// with the client captured when it starts, and hops back to the main thread
// with a guarded queued call that is dropped when the workers are gone. The
// destructor waits for the workers. SDK callbacks reach the handlers
// installed on each client, which queue their work on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/chat/channel_posts.h"
#include "app/chat/channel_reactions_port.h"
#include "app/chat/chat_client.h"
#include "app/chat/chat_composer.h"
#include "app/chat/chat_context.h"
#include "app/chat/chat_files.h"
#include "app/chat/chat_workers.h"
#include "app/chat/content_reports.h"
#include "app/chat/message_actions.h"
#include "app/chat/message_payloads.h"
#include "app/chat/session_deps.h"
#include "app/chat/session_hooks.h"
#include "app/chat/session_view.h"
#include "app/chat/shown_messages.h"
#include "app/chat/text_sending.h"
#include "app/chat/transfers/transfer_table.h"
#include "app/client/connection_rules.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/keychain_strings.h"
#include "app/sounds/sound_catalog.h"
#include "app/state/state_clock.h"
#include "app/store/post_votes.h"
#include "app/store/storage_service.h"
#include "app/store/ui_chat_message.h"

namespace kandro::media {
class SystemMediaAutoDownload;
struct PreparedMedia;
struct PostDraftFile;
}  // namespace kandro::media

namespace kandro::chat {

using app::defaultTransportPort;
using app::serverHost;

using sounds::NotificationSoundEvent;

// What the view model is built on: the session's dependencies and its own.
// The app's wiring gives the shared instances; tests give their own.
struct ChatViewModelDeps : SessionDeps {
  // Plays a sound by the user's sound settings.
  std::function<void(NotificationSoundEvent)> playSound;
  // Monotonic seconds for the sampling of transfer progress. Empty: the
  // steady clock.
  std::function<double()> transferClock;
  // Workers for the blocking file transfers (an upload holds one for as long
  // as the client waits for its outcome).
  int transferThreads = 4;
  // Which incoming media are fetched without a click, over the system's
  // network paths; must outlive the view model. None: the rules with the
  // path counted as cheap and unconstrained.
  media::SystemMediaAutoDownload* autoDownload = nullptr;

  // The process's instances and folders; the store is the app's start's to
  // give.
  static ChatViewModelDeps appDefaults();
};

class ChatViewModel : public QObject, public SessionHooks {
  Q_OBJECT
  Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY targetChanged)
  // The session as the chat reads it, for the screens inside a chat that
  // show whether it is connected and the own id.
  Q_PROPERTY(kandro::chat::SessionView* session READ sessionObject CONSTANT)
  Q_PROPERTY(kandro::chat::ChatComposer* composer READ composer CONSTANT)
  Q_PROPERTY(kandro::chat::ChatFiles* files READ filesObject CONSTANT)

 public:
  // `session` must outlive this object; the view model gives it its hooks
  // and takes them back when it goes.
  ChatViewModel(SessionView& session, ChatViewModelDeps deps, QObject* parent = nullptr);
  ~ChatViewModel() override;

  // ---- state (a null QString stands for "none") ----
  // The session as the chat and the models over it read it: the one
  // client, the own id, the connection.
  SessionView& session() const { return session_; }
  SessionView* sessionObject() const { return &session_; }
  const QString& target() const { return target_; }
  void setTarget(const QString& target);
  const std::vector<store::UIChatMessage>& messages() const { return shown_.rows(); }
  void setMessages(std::vector<store::UIChatMessage> rows);
  // The app's one profile store: created with the view model, the last
  // signed-in user's cache loaded at once, attached after every connect.
  profile::ProfileStore& profileStore() { return *profileStore_; }
  // Replaced by the app's models with a function that asks the call model.
  std::function<bool()> callIsOngoing = [] { return false; };
  // While held (the account has terms to accept first), nothing the user
  // writes leaves the device: texts wait as pending rows, as while offline,
  // and are sent when the hold ends; media and files fail as they do
  // without a connection, to be sent again from their rows.
  void holdSending(bool held);
  bool sendingHeld() const { return sendingHeld_; }
  // The client for what the user sends: the session's, none while held.
  std::shared_ptr<ChatClient> sendingClient() const;

  // ---- the parts ----
  // The text being written, its quote and the drafts of other chats.
  ChatComposer* composer() { return &composer_; }
  // Text messages: sending, retries, resends and the bubble sounds.
  TextSending& sending() { return sending_; }
  // Editing, reactions, deleting, clearing chats and forwarding.
  MessageActions& actions() { return actions_; }
  // Reports to the service's moderators.
  ContentReports& reports() { return reports_; }
  // Files and media: file cards, incoming media, media sent, forwards of
  // media and files, and the transfer table.
  ChatFiles& files() { return files_; }
  const ChatFiles& files() const { return files_; }
  ChatFiles* filesObject() { return &files_; }
  // Channel posts (channel_posts*.cpp).
  ChannelPosts& posts() { return *posts_; }

  // ---- activity log variants (chat_view_model.cpp) ----
  void debugLog(const QString& message);

  // ---- what the session asks of the chat (chat_view_model.cpp) ----
  void attachProfiles(const std::shared_ptr<app::KandroClient>& client, const QString& selfId,
                      const std::function<void(const QString&)>& log) override;
  void runConnectedSteps() override;
  void fileReceived(const std::string& fileId, const std::string& name,
                    const std::string& localPath) override {
    files_.handleFileReceived(fileId, name, localPath);
  }
  void transferProgress(const std::string& name, const std::string& direction, std::int64_t done,
                        std::int64_t total) override {
    files_.handleTransferProgress(name, direction, done, total);
  }
  void transferCancelled(const std::string& name, const std::string& reason) override {
    files_.handleTransferCancel(name, reason);
  }
  bool callUnderWay() const override { return callIsOngoing(); }

 signals:
  void targetChanged();
  void messagesChanged();
  // The transfer table changed.
  void transfersChanged();
  void expiredFileIdsChanged();

 private:
  // What every part is built on.
  ChatContext partContext();
  // Posts: the hooks of the transfer paths.
  void installPostSeams();

  SessionView& session_;
  ChatViewModelDeps deps_;
  // Declared first of the owned parts so that it is destroyed last of them:
  // what the parts queued on the main thread is dropped with it.
  ChatWorkers workers_{deps_.transferThreads};
  ShownMessages shown_;
  QString target_;
  TextSending sending_{partContext(), deps_.playSound};
  ChatComposer composer_{sending_, [this] { return target_; }};
  ChatFiles files_{ChatFiles::Inputs{partContext(), &shown_, &composer_, deps_.documentsFolder,
                                     deps_.transferClock, deps_.playSound}};
  MessageActions actions_{partContext(), shown_, sending_, files_};
  ContentReports reports_{partContext(), actions_};
  std::unique_ptr<ChannelPosts> posts_;
  bool sendingHeld_ = false;
  state::QtStateClock profileClock_;
  std::unique_ptr<profile::ProfileStore> profileStore_;
};

}  // namespace kandro::chat
