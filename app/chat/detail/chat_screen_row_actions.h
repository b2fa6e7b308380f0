// `ChatScreenRowActions`: what the open chat screen does for its message
// rows (`ChatDetailState::rowActions`): the actions a row and a forwarded
// batch offer (entry_actions.h), reacting, sending a refused text again,
// saving a message's file, the answers to action cards and polls, the post
// counts of the rows in view, where a row's links may go, and a row's report
// with the leave that may end it.
//
// Thread safety: main thread only, like the screen that owns it; the
// library saves run on a worker.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/chat/chatlist/room_actions.h"

namespace kandro::media {
class FilePicker;
}

namespace kandro::chat {

class ChannelReactionsPort;
class ScreenChat;
class ChatScreenCapabilities;

class ChatScreenRowActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The row actions of a ChatDetailState")

 public:
  // `capabilities` is the screen's and outlives this part; `filePicker`
  // answers the screen's dialogs seam (null: the desktop's own dialogs).
  ChatScreenRowActions(const ScreenChat& screen, QObject* parent,
                       const ChatScreenCapabilities& capabilities,
                       std::function<media::FilePicker*()> filePicker);

  // The actions offered to a message row (`message`: the row's map of
  // message_row_map.h) and to a forwarded batch's card, by the names of
  // entry_actions.h.
  Q_INVOKABLE QStringList entryActions(const QVariantMap& message) const;
  Q_INVOKABLE QStringList batchActions() const;

  // Adds or takes back the user's reaction `emoji` on the message `wireId`:
  // a channel post through the group service's post reactions, any other
  // message through the view model.
  Q_INVOKABLE void react(const QString& emoji, const QString& wireId);
  // Sends a text the service refused once more.
  Q_INVOKABLE void resendMessage(const QString& rowId);
  // Asks where to save a copy of a message's file and writes it there.
  Q_INVOKABLE void saveFileAs(const QString& path);
  // Keeps a message's GIF or sticker file among the saved ones of the picker
  // (off the GUI thread: the file is read to tell copies apart). Tests hear
  // the outcome on the worker through `onLibrarySaved`.
  Q_INVOKABLE void saveToGIFs(const QString& path);
  Q_INVOKABLE void saveToStickers(const QString& path);
  std::function<void(bool)> onLibrarySaved;

  // The user chose `item` ({id, title, destructive}) of the action card
  // `of` in a message of the open chat: the view model answers it there.
  Q_INVOKABLE void answerActionCard(const QString& of, const QVariantMap& item);
  // Hands the poll card's action map (see poll_maps.h) for the post
  // `wireId` to the view model; an unreadable action is dropped.
  Q_INVOKABLE void votePoll(const QString& wireId, const QVariantMap& action);
  // A row came into view: asks the group service for the counts of the post
  // `wireId`, at most once a minute. Every post of a channel; in a group
  // only posts whose poll the service counts (`hasPoll` and not
  // `openPoll`); nothing in a direct chat or a room the user left.
  Q_INVOKABLE void wantCounts(const QString& wireId, bool hasPoll, bool openPoll);

  // Whether a link in a message points at the service's group invitations
  // ("https://<host>/g/…"); the join screen checks the rest.
  Q_INVOKABLE bool isGroupLink(const QString& url) const;
  // Whether a link of a message that is no group invitation may go to the
  // system: web links (http, https) with a host only. `file:` and every
  // other scheme would hand a peer's text to a local handler.
  Q_INVOKABLE bool opensExternally(const QString& url) const;

  // A row's Report: the subject the report sheet opens on for the stored
  // message `rowId`, as {target, user, room, messageId, canLeave} (absent
  // values as ""); an empty map when the message is gone.
  Q_INVOKABLE QVariantMap reportSubject(const QString& rowId);
  // "Leave" at the end of a report: leaves the chat's group or channel. A
  // failure is only written to the activity log.
  Q_INVOKABLE void leaveAfterReport();
  // Who leaves rooms; by default the app state's group service when it
  // offers it.
  void setRoomActions(RoomActions* actions) { roomActions_ = actions; }

 private:
  // The group service's channel counts, null without one.
  ChannelReactionsPort* channelCounts() const;

  const ScreenChat& screen_;
  const ChatScreenCapabilities& capabilities_;
  std::function<media::FilePicker*()> filePicker_;
  RoomActions* roomActions_ = nullptr;
};

}  // namespace kandro::chat
