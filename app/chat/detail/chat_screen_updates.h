// `ChatScreenUpdates`: what the open chat screen hears from outside
// (`ChatDetailState::updates`): the app state's chats, the session's
// connection and the peers' profiles it follows always; while shown, the
// app's notifications (the chat's stored messages changed or it is to be
// shown again, a chat deleted, a contact added or changed) and the store's
// announcements of the chat; and the window's trips to the background and
// back.
//
// The notification bus is the one set with `setBus`, else the one the
// screen's QML engine was given (app/client/engine_services.h); with
// neither the screen hears no notifications.
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <functional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/client/app_notifications.h"
#include "app/store/store_changes.h"

namespace kandro::chat {

class ScreenChat;
class ChatScreenCapabilities;
class ChatScreenComposer;
class ChatScreenHeader;
class ChatScreenList;

class ChatScreenUpdates : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The updates of a ChatDetailState")

 public:
  struct Inputs {
    // Looks the screen's chat up again.
    std::function<void()> reloadChat;
    // Marks the screen's chat read.
    std::function<void()> markChatRead;
  };

  // The parts it keeps up to date are the screen's and outlive this one.
  ChatScreenUpdates(const ScreenChat& screen, QObject* parent, ChatScreenCapabilities& capabilities,
                    ChatScreenComposer& composer, ChatScreenList& list, ChatScreenHeader& header,
                    Inputs inputs);

  // The bus heard from the next opening on; it must outlive the screen.
  void setBus(app::AppNotifications* bus) { bus_ = bus; }
  app::AppNotifications* bus() const { return bus_.data(); }

  // Follows the view models and the rooms service as the screen has them
  // now, instead of those followed before.
  void followModels();
  void followRooms();
  // The screen was shown: the bus and the store's announcements are heard
  // until `stopShown`.
  void startShown();
  void stopShown();

  // The window came back to the foreground: marks the chat read, restarts
  // presence polling and logs the rows shown against the rows stored.
  Q_INVOKABLE void returnedToScreen(int rowsShown);
  // The application became active again: read mark and presence only.
  Q_INVOKABLE void applicationActivated();
  // The window went to the background: the signals to the peer stop.
  Q_INVOKABLE void wentToBackground();

 signals:
  // The screen's chat was deleted elsewhere: the screen is to close.
  void dismissRequested();

 private:
  // Whether `chatId` names the screen's chat.
  bool isScreenChat(const QString& chatId) const;

  const ScreenChat& screen_;
  ChatScreenCapabilities& capabilities_;
  ChatScreenComposer& composer_;
  ChatScreenList& list_;
  ChatScreenHeader& header_;
  Inputs inputs_;
  QPointer<app::AppNotifications> bus_;
  std::vector<QMetaObject::Connection> modelWatches_;
  QMetaObject::Connection roomsWatch_;
  // Heard while shown.
  std::vector<QMetaObject::Connection> busWatches_;
  store::StoreSubscription storedChanges_;
};

}  // namespace kandro::chat
