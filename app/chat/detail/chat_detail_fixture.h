// Test-only: the real chat view model and app state over a store in a
// temporary folder (in a chat store of the fixture's own, which the test
// gives its engine for the screens' models), an SDK client stand-in for the view model, and
// helpers that fill chats and deliver incoming messages.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/chat/chat_view_model.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/media/files/answering_file_picker.h"
#include "app/state/app_view_model.h"
#include "app/store/storage_service.h"

namespace kandro::chat::testing {

class ScreenViewModel;

class ChatDetailFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel CONSTANT)
  // The view model's session: `connected` and the own id.
  Q_PROPERTY(kandro::chat::SessionView* session READ session CONSTANT)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel CONSTANT)

 public:
  ChatDetailFixture();
  ~ChatDetailFixture() override;

  // The encryption marks and status the screens' models read; the test gives
  // them to its engine.
  // The chat store the screens' models are to take, over the fixture's store.
  store::StorageService& storage() { return storage_; }
  app::E2EEMessageMarks& marks() { return marks_; }
  app::E2EEStatus& status() { return status_; }

  ChatViewModel* chatViewModel();
  SessionView* session();
  state::AppViewModel* appViewModel();

  // A direct chat with `peer` holding `count` text messages "message 1" ..
  // "message <count>", oldest first, alternating between the peer and the
  // user; `unread` is its unread count. Returns the chat's id.
  Q_INVOKABLE QString makeChat(const QString& peer, int count, int unread = 0);
  // A group or channel ("group", "channel") with the given group state ("" for
  // none) and no messages. Returns the chat's id.
  Q_INVOKABLE QString makeRoom(const QString& roomId, const QString& kind,
                               const QString& groupState);
  // Sets a stored chat's room access ("" for none) and member count (-1 for
  // none) and republishes the chats.
  Q_INVOKABLE void setRoomDetails(const QString& chatId, const QString& access, int members);
  // A direct chat with `peer` whose rows carry encryption marks, oldest first:
  // a plain text, a placeholder waiting for its key ("w-<peer>-wait"), one
  // whose key will not come ("w-<peer>-lost"), a text that came in the clear
  // ("w-<peer>-clear", suspect) and an own reply. Returns the chat's id.
  Q_INVOKABLE QString makeEncryptionChat(const QString& peer);
  // The key of a waiting message came: its mark goes and the row gets `text`.
  Q_INVOKABLE void releaseWaiting(const QString& chatId, const QString& wireId,
                                  const QString& text);
  // `<$KANDRO_SCREENSHOT_DIR>/<name>.png`, or "" when the variable is unset.
  Q_INVOKABLE QString screenshotPath(const QString& name) const;
  // A message from `peer` arriving through the app state.
  Q_INVOKABLE void deliver(const QString& peer, const QString& text);
  Q_INVOKABLE int unreadCount(const QString& chatId);
  Q_INVOKABLE QString visibleChatId() const;
  // Makes the stored messages of every chat unreadable (the store's fetches
  // fail) or readable again.
  Q_INVOKABLE void setHistoryReadable(bool readable);
  // A picture of one `color` written to `name`.png in the fixture's folder;
  // its path.
  Q_INVOKABLE QString writePicture(const QString& name, const QString& color);
  // Signs in with an issued session; `connected` turns true later.
  Q_INVOKABLE void connectAs(const QString& user);
  // Ends the session without keeping its cursors; `connected` turns false
  // later.
  Q_INVOKABLE void disconnect();
  // Whether the session still waits for the server to close it.
  Q_INVOKABLE bool isDisconnecting();
  // The profile store learns that `peer`'s account was deleted, as from the
  // service's profile answer kept on disk.
  Q_INVOKABLE void markPeerDeleted(const QString& peer);

  // ---- channel posts (chat_detail_fixture_posts.cpp) ----
  // Points a screen's `ChatDetailState` at a rooms service that records what
  // the screen asks of the post counts ("want|room|id|force",
  // "vote|room|id|option|remove", "answer|room|id|o,o", "reaction|room|id|
  // emoji|remove") instead of asking anyone.
  Q_INVOKABLE void useRecordingRooms(QObject* screenState);
  Q_INVOKABLE QStringList roomRequests() const;
  // A post from the room `chatId`'s channel or group under the wire id, with
  // its text and a poll (its stored JSON texts; "" for none). Announced to
  // the open screen like any stored change.
  Q_INVOKABLE void addPost(const QString& chatId, const QString& wireId, const QString& body,
                           const QString& pollJson, const QString& voteCounts,
                           const QString& myVotes);
  // What the view model asked of its newest SDK stand-in, oldest first.
  Q_INVOKABLE QStringList clientCalls() const;

  // ---- the forward sheet ----
  // Sends the user searches of a `ForwardTargetsModel` to a list the test
  // reads (`searches`, each as "text@milliseconds since the epoch") instead
  // of the service.
  Q_INVOKABLE void recordSearches(QObject* forwardTargets);
  Q_INVOKABLE QStringList searches() const { return searches_; }
  // The service's answer to a user search: the people found.
  Q_INVOKABLE void answerSearch(const QStringList& ids);

  // ---- attachments (chat_detail_fixture_drafts.cpp) ----
  // The screen's file dialogs answer at once with `paths` (empty: the user
  // cancels); `picksShown` counts the dialogs shown since.
  Q_INVOKABLE void answerPicks(QObject* screenState, const QStringList& paths);
  Q_INVOKABLE int picksShown() const;
  // The names in the app's private temporary folder.
  Q_INVOKABLE QStringList temporaryFiles() const;
  // The service of this screen supports groups, so a room the user may post
  // in shows its composer.
  Q_INVOKABLE void supportGroups(QObject* screenState);
  // A live channel that the user owns (so may post in). Returns its id.
  Q_INVOKABLE QString makeOwnChannel(const QString& roomId);

  // ---- transfers (chat_detail_fixture_transfers.cpp) ----
  // A direct chat with `peer` holding, oldest first, an announced file
  // "report.pdf" of 8,000,000 bytes ("file-<peer>"), a photo
  // ("photo-<peer>") and a video ("video-<peer>"), none on this device.
  // Returns the chat's id.
  Q_INVOKABLE QString makeTransferChat(const QString& peer);
  // A progress report of the SDK, as the view model's handler takes it.
  Q_INVOKABLE void reportProgress(const QString& name, const QString& direction, double done,
                                  double total);
  // The SDK's file-received report: the download of `fileId` arrived as
  // `path`.
  Q_INVOKABLE void reportFileReceived(const QString& fileId, const QString& name,
                                      const QString& path);
  // Moves the clock that samples transfer progress on.
  Q_INVOKABLE void advanceTransferClock(double seconds);
  // Picks a video of 181 s for the open chat; the screen is offered to send
  // it as a file once its preparation has refused it.
  Q_INVOKABLE void pickTooLongVideo();

 private:
  class Host;
  class RecordingRooms;

  QTemporaryDir dir_;
  app::E2EEMessageMarks marks_{dir_.filePath(QStringLiteral("e2ee-message-marks.json"))};
  app::E2EEStatus status_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<ScreenViewModel> screen_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<state::AppViewModel> appVM_;
  std::int64_t delivered_ = 0;
  QStringList searches_;
  // Shared: made where its type is complete, dropped by the destructor.
  std::shared_ptr<RecordingRooms> rooms_;
  std::unique_ptr<media::testing::AnsweringPicker> picker_;
};

}  // namespace kandro::chat::testing
