// `ChatViewModel`: the app's one chat view model. It holds the open chat and
// its composer, and carries out what the screens ask of the service: sending,
// editing, reacting, deleting, forwarding, reports, files and media. The one
// client, the connection state and the sign-in flows are the session's,
// which the session view model owns: this view model reads the session
// through `SessionView` and serves it as its `SessionHooks`. The logout, the
// local wipe and the account deletion are `account::SessionViewModel`'s, the
// log export `account::LogExport`'s.
//
// The operations are spread over several source files by concern
// (chat_view_model_*.cpp); this header declares them all.
//
// Threads: the object lives on the main thread and every property is read and
// written there. Work that calls the SDK runs on the view model's own thread
// pool with the client captured when it starts, and hops back to the main
// thread with a guarded queued call that is dropped when the view model is
// gone. The destructor waits for that pool. SDK callbacks reach the handlers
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
#include <QThreadPool>

#include "app/chat/channel_posts.h"
#include "app/chat/channel_reactions_port.h"
#include "app/chat/chat_client.h"
#include "app/chat/main_thread_task.h"
#include "app/chat/media_send_queue.h"
#include "app/chat/message_payloads.h"
#include "app/chat/session_deps.h"
#include "app/chat/session_hooks.h"
#include "app/chat/session_view.h"
#include "app/chat/transfers/transfer_table.h"
#include "app/client/connection_rules.h"
#include "app/client/keychain_strings.h"
#include "app/client/session_refresher.h"
#include "app/client/session_store.h"
#include "app/people/profiles/profile_store.h"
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
  Q_PROPERTY(QString inputText READ inputText NOTIFY inputChanged)
  // The composer's formatting, as the rich-text editor takes it.
  Q_PROPERTY(QVariantList inputEntities READ inputEntityList NOTIFY inputChanged)
  // The session as the chat reads it, for the screens inside a chat that
  // show whether it is connected and the own id.
  Q_PROPERTY(kandro::chat::SessionView* session READ sessionObject CONSTANT)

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
  const QString& inputText() const { return inputText_; }
  const std::vector<TextEntity>& inputEntities() const { return inputEntities_; }
  std::vector<QuoteItem>& pendingQuote() { return pendingQuote_; }
  const std::vector<store::UIChatMessage>& messages() const { return messages_; }
  void setMessages(std::vector<store::UIChatMessage> rows);
  // The app's one profile store: created with the view model, the last
  // signed-in user's cache loaded at once, attached after every connect.
  profile::ProfileStore& profileStore() { return *profileStore_; }
  // Replaced by the app's models with a function that asks the call model.
  std::function<bool()> callIsOngoing = [] { return false; };

  // ---- composer, drafts and address (chat_view_model.cpp) ----
  void setInput(const QString& text, const std::vector<TextEntity>& entities);
  // The plain message field's edit: the text without formatting entities; an
  // unchanged text keeps its entities.
  Q_INVOKABLE void setInputText(const QString& text);
  // The rich-text editor's edit: the text with its formatting.
  Q_INVOKABLE void setInputValue(const QString& text, const QVariantList& entities);
  QVariantList inputEntityList() const;
  RichTextValue composerValue() const;

  // ---- activity log variants (chat_view_model.cpp) ----
  void debugLog(const QString& message);

  // ---- sending (chat_view_model_messaging.cpp) ----
  Q_INVOKABLE void sendComposedMessage();
  void sendText(const QString& to, const std::string& wireText, const std::string& text,
                const std::optional<ForwardedMeta>& forward, const std::vector<QuoteItem>& quotes,
                const std::vector<TextEntity>& entities,
                const std::optional<std::string>& actionsJSON);
  void retryFailedMessage(const store::Uuid& rowId);
  void playBubbleSound(NotificationSoundEvent sound, const store::Uuid& chatId, bool deferred);
  // Sends again, under their own wire ids, the outgoing texts still pending
  // from before the connection came up.
  void resendPendingMessages();

  // ---- what the session asks of the chat (chat_view_model.cpp) ----
  void attachProfiles(const std::shared_ptr<app::KandroClient>& client, const QString& selfId,
                      const std::function<void(const QString&)>& log) override;
  void runConnectedSteps() override;
  void fileReceived(const std::string& fileId, const std::string& name,
                    const std::string& localPath) override {
    handleFileReceived(fileId, name, localPath);
  }
  void transferProgress(const std::string& name, const std::string& direction, std::int64_t done,
                        std::int64_t total) override {
    handleTransferProgress(name, direction, done, total);
  }
  void transferCancelled(const std::string& name, const std::string& reason) override {
    handleTransferCancel(name, reason);
  }
  bool callUnderWay() const override { return callIsOngoing(); }

  // ---- message actions (chat_view_model_actions.cpp) ----
  void editMessage(const store::MessagePtr& row, const std::string& text,
                   const std::optional<std::vector<TextEntity>>& entities, const QString& peer,
                   bool channelAdmin);
  void toggleReaction(const std::string& emoji, const std::string& wireId, const QString& peer);
  // The message the Up arrow in the empty composer edits: of the shown rows
  // (`rowIds`, oldest first), the newest whose stored message may still be
  // edited, looking at no more than the 30 newest; none when none qualifies.
  std::optional<store::Uuid> lastEditableMessage(const std::vector<store::Uuid>& rowIds,
                                                 bool managesChannel);
  bool deleteMessage(const store::MessagePtr& row, const std::string& scope, const QString& peer);
  void deleteGroupMessages(const std::vector<store::MessagePtr>& rows, bool forEveryone,
                           const QString& groupId);
  void clearChat(const store::ChatPtr& chat, const std::string& scope);
  void clearChatHistory(const store::ChatPtr& chat, const std::string& scope);
  void removeFileRows(const std::optional<std::string>& fileId);
  using NameSource = std::function<std::optional<std::string>(const std::string& senderId)>;
  void forward(const std::vector<store::MessagePtr>& rows, const QString& to,
               const NameSource& names);
  void forwardWithContactNames(const std::vector<store::MessagePtr>& rows, const QString& to);
  void forwardText(const store::KandroChatMessage& row, const QString& to,
                   const std::optional<std::string>& senderName, const std::string& batchId);

  // ---- reports (chat_view_model_report.cpp) ----
  enum class ReportTarget { message, post, user, room };
  enum class ReportReason { spam, abuse, sexual, minor, violence, copyright, other };
  struct ReportSubject {
    ReportTarget target = ReportTarget::message;
    std::optional<std::string> user;
    std::optional<std::string> room;
    store::MessagePtr message;
  };
  // Calls `done` on the main thread with whether the SDK accepted the report.
  void report(const ReportSubject& subject, ReportReason reason, const QString& comment,
              std::function<void(bool)> done);
  std::vector<store::MessagePtr> reportContext(const ReportSubject& subject);
  void sendActionReply(const std::string& of, const ActionItem& item);

  // ---- file upload (chat_view_model_files.cpp) ----
  // Sends the file at `path` to `target` (none: the open chat) as a file card.
  void sendFile(const QString& path, const std::optional<QString>& target = std::nullopt);
  void cancelUpload(const std::string& fileId);
  // After a connect: own file rows still "uploaded" whose upload no longer
  // runs become "idle".
  void resetInterruptedUploads();
  // Sends a failed card's file again, to the open chat.
  void sendFileForCard(const std::string& fileId, const std::string& name);
  // The stored row of an own file card, for the service's file ids.
  store::MessagePtr ownFileCard(const std::string& fileId, const std::string& name,
                                const store::Uuid& chatId);
  store::MessagePtr ownFileCardById(const std::string& fileId);
  // The id the SDK knows a card file id by: without the "upload-" prefix.
  static std::string serviceFileId(const std::string& cardId);

  // ---- file download (chat_view_model_downloads.cpp) ----
  void downloadFile(const std::string& fileId);
  void cancelDownload(const std::string& fileId);
  void handleFileReceived(const std::string& fileId, const std::string& name,
                          const std::string& localPath);

  // ---- expired files (chat_view_model_downloads.cpp) ----
  const std::set<std::string>& expiredFileIds() const { return expiredFileIds_; }
  void loadExpiredFileIds();
  void markFilesExpired(const std::vector<std::string>& ids);

  // ---- transfer progress and cancellation (chat_view_model_transfers.cpp) ----
  void handleTransferProgress(const std::string& name, const std::string& direction,
                              std::int64_t done, std::int64_t total);
  void handleTransferCancel(const std::string& name, const std::string& reason);
  // Every file and media transfer: progress, speeds, the kept copies, the
  // files whose last transfer a lost connection cut off (the server went
  // away under it, until their next transfer starts; their rows say so).
  const TransferTable& transfers() const { return transfers_; }

  // What the channel-post media take over before the paths here run; each
  // answers whether it took the event. Empty: not theirs.
  struct TransferSeams {
    std::function<bool(const std::string& name, std::int64_t done, std::int64_t total)>
        postMediaProgress;
    std::function<bool(const std::string& fileId)> postAttachmentCancel;
    std::function<bool(const std::string& fileId, const std::string& name,
                       const std::string& localPath)>
        postMediaReceived;
    // Posts: the automatic download of a post's attachments.
    std::function<void(const store::MessagePtr& post)> autoDownloadPostMedia;
  };
  TransferSeams transferSeams;

  // ---- sending media (chat_view_model_media_send.cpp) ----
  // A video the preparation refused for its length or size, offered to be
  // sent as a plain file.
  struct OversizedVideo {
    store::Uuid id;
    QString source;
    QString peer;
    QString reason;
    std::optional<RichTextValue> caption;
  };
  // Sends a picture, GIF, sticker or video to `to` (none: the open chat).
  void sendMedia(const QString& path, bool isVideo, const std::optional<QString>& to = {},
                 const std::optional<RichTextValue>& caption = {}, bool spoiler = false,
                 bool sticker = false, bool asGIF = false);
  // A file picked from the GIF and sticker library, into the open chat: a
  // sticker, a GIF (".gif") or a GIF clip (any other extension).
  Q_INVOKABLE void sendLibraryMedia(const QString& path, bool sticker);
  // Stores the pending row of media that is ready and sends it.
  void insertOutgoingMediaRow(const media::PreparedMedia& prepared, const QString& to);
  void retryMediaSend(const std::string& fileId);
  void resolveOversizedVideo(bool sendAsFile);
  const std::optional<OversizedVideo>& oversizedVideo() const { return oversizedVideo_; }

  // ---- forwarding media and files (chat_view_model_forwarding.cpp) ----
  // The forward document of a media row, or none when it cannot go by
  // reference.
  std::optional<std::string> forwardMedia(const store::KandroChatMessage& row, const QString& to);
  // Sends the row's local copy again, or queues the forward behind a
  // download of it; false when it cannot be done.
  bool forwardMediaByUpload(const store::MessagePtr& row, const QString& to);
  void finishMediaForward(const std::optional<std::string>& result, const store::Uuid& sourceId,
                          const QString& to);
  void resumeForwardsAwaitingDownload(const std::string& fileId);
  // Peers waiting for a file's download, in the order asked.
  const std::map<std::string, std::vector<QString>>& forwardsAwaitingDownload() const {
    return forwardsAwaitingDownload_;
  }
  // A media payload rebuilt from a stored row under `fileId`; `byReference`
  // keeps the expiry and the store of the original.
  static store::MediaPayload payloadFromRow(const store::KandroChatMessage& row,
                                            const std::string& fileId, bool byReference);

  // ---- media download and upkeep (chat_view_model_media.cpp) ----
  void downloadMedia(const std::string& fileId);
  // The media side of the SDK's file reports; each answers whether the
  // report was a media file's.
  bool mediaFileReceived(const std::string& fileId, const std::string& localPath);
  bool mediaTransferProgress(const std::string& fileId, std::int64_t done, std::int64_t total);
  bool mediaTransferFailed(const std::string& fileId, const std::string& reason);
  // Keeps a voice note's 64 levels on the row whose wire id is `fileId`.
  void applyVoiceWaveform(const std::string& fileId, const store::Bytes& waveform);
  // Ends a media transfer of either direction with `state` on its rows.
  void finishMediaTransfer(const std::string& fileId, store::KandroChatMessage::FileState state);
  // Fetches a stored media row's file at once when the network rules allow.
  void autoDownloadIfNeeded(const store::MessagePtr& row);
  // After every connect: interrupted media downloads end, media without a
  // local file is offered to the auto-download, and once per run the media
  // files are brought into the media folder and old ones removed.
  void resumeMediaOnConnect();
  void relocateMediaFiles();
  void removeLocalMedia(const std::function<bool(const store::KandroChatMessage&)>& accept);
  static bool isPastMediaKeepWindow(const store::KandroChatMessage& row, store::Date now);
  // The local copies of one media type (none: all six), and the downloaded
  // files; nothing whose transfer is under way.
  void clearMediaCache(const std::optional<std::string>& type);
  void clearDownloadedFiles();
  // Decides, per media type, whether a file is fetched without a click.
  std::function<bool(const std::string& mediaType)> shouldAutoDownload;

  // ---- channel posts (channel_posts*.cpp) ----
  ChannelPosts& posts() { return *posts_; }

 signals:
  void targetChanged();
  void inputChanged();
  void messagesChanged();
  // The transfer table changed.
  void transfersChanged();
  void expiredFileIdsChanged();
  void oversizedVideoChanged();

 private:
  // Runs `work` on the pool; `then` receives its result on the main thread
  // unless the view model is gone by then.
  template <typename R>
  void inBackground(std::function<R()> work, std::function<void(ChatViewModel&, R)> then);
  void inBackground(std::function<void()> work);
  // Runs `fn` on the main thread in a later turn, unless the view model is gone.
  void later(std::function<void(ChatViewModel&)> fn);
  // The same from any thread, for tasks that hold the view model weakly.
  static void onMainThread(const QPointer<ChatViewModel>& weak,
                           std::function<void(ChatViewModel&)> fn);
  store::StorageService& storage() { return *deps_.storage; }
  QString accountName() const {
    return session_.selfId().isEmpty() ? QStringLiteral("me") : session_.selfId();
  }
  void startSendTask(const QString& to, const std::string& wireText, const std::string& wireId,
                     const std::vector<TextEntity>& entities);

  // Files: list rows, store rows and the card tables.
  using FileState = store::FileState;
  // Replaces the first file row of `fileId` in `messages` whose state passes
  // `match` by a rebuilt row in `state`; false when none matched.
  bool setListFileState(const std::string& fileId, const std::function<bool(FileState)>& match,
                        FileState state);
  // Sets the stored rows of `fileId` and posts their chat's update.
  void setStoredFileState(const std::string& fileId, store::KandroChatMessage::FileState state);
  void startUpload(const std::shared_ptr<ChatClient>& client, const QString& target,
                   const QString& path, const std::string& cardId, const QString& name);
  void finishUpload(const std::optional<QString>& copy, const std::string& cardId, bool ok,
                    const QString& name);
  void downloadFailed(const std::string& fileId);
  // Media sends to a peer go out one at a time, in the order they were made.
  void queueMediaSend(MediaSendQueue::Send send);
  void startMediaSend(const MediaSendQueue::Send& send);
  void forwardMediaOrFile(const store::MessagePtr& row, const QString& to);
  // Measures a received voice note's levels off the main thread.
  void startVoiceWaveform(const QString& path, const std::string& fileId);
  // Enters a media transfer with no progress yet.
  void beginMediaTransfer(const std::string& fileId);
  // Posts: the hooks of the transfer paths.
  void installPostSeams();

  // A download that a forward waits for ended without the file: the forward
  // cannot run and is dropped.
  void dropAwaitingForwards(const std::string& fileId);
  // A download's file arrived: its progress ends, its speed is kept as the
  // final one.
  void finishDownloadProgress(const std::string& cardId);
  double transferNow() const;

  SessionView& session_;
  ChatViewModelDeps deps_;
  // Blocking transfers; bounded, joined before the other pools.
  QThreadPool transferPool_;
  // Declared first of the owned workers so that it is destroyed last of them:
  // its tasks hold no pointer to the view model.
  QThreadPool pool_;
  // Text sends run one at a time, in the order they were written, so that a
  // burst of messages reaches the SDK's outbox in that order.
  QThreadPool sendPool_;

  std::vector<store::UIChatMessage> messages_;
  QString target_;
  std::map<QString, RichTextValue> drafts_;
  QString inputText_;
  std::vector<TextEntity> inputEntities_;
  std::vector<QuoteItem> pendingQuote_;
  std::optional<std::pair<NotificationSoundEvent, store::Uuid>> pendingBubbleSound_;
  // Main-thread state: every transfer, with the cancels of downloads still
  // on their way to the SDK (a download of the same file started before one
  // is done waits for it, or the late cancel would end the new download).
  TransferTable transfers_;
  std::set<std::string> expiredFileIds_;
  MediaSendQueue mediaQueue_;
  bool mediaMaintained_ = false;
  std::optional<OversizedVideo> oversizedVideo_;
  std::map<std::string, std::vector<QString>> forwardsAwaitingDownload_;
  std::unique_ptr<ChannelPosts> posts_;
  state::QtStateClock profileClock_;
  std::unique_ptr<profile::ProfileStore> profileStore_;
};

template <typename R>
void ChatViewModel::inBackground(std::function<R()> work,
                                 std::function<void(ChatViewModel&, R)> then) {
  runThenOnMainThread(pool_, this, std::move(work), std::move(then));
}

}  // namespace kandro::chat
