// `ChatDetailState`: the C++ side of the open chat screen (`ChatDetailView`).
// It finds the chat by id among the app state's chats and runs the screen's
// opening and leaving steps: the chat view model's target, the app's visible
// chat, marking the chat read, presence polling and what the screen follows
// while shown. The rest is held by its parts, one per concern, which QML
// reaches as properties: what the chat allows (`capabilities`), the message
// list (`list`), the rows' actions (`rowActions`), the composer with its
// attachments, quote and editing (`composer`), the GIF forward sheet
// (`gifForward`), the encryption states (`encryption`), what the screen hears
// from outside (`updates`), the selection, the sheets and confirmations, the
// header and the notices.
//
// No part holds the screen. Each is given at construction what it reads of
// the open chat (screen_chat.h: the chat, the view models, the store, the
// rooms service, the scheduler), the encryption states (`ChatEncryptionFeed`)
// when it reads them, the sibling parts it uses, made before it, and
// callbacks for what it asks of the screen or of a part made after it. The
// screen connects the parts' signals where it makes them.
//
// The view models come in as typed properties (`chatViewModel`,
// `appViewModel`); the chat is looked up by `chatId` in the app view model's
// chats, so without that view model, or with an id it does not hold, the
// screen has no chat.
// The screen is made per chat: `chatId` is meant to be set once, and a new
// id starts over from the initial state.
//
// Thread safety: main thread only. Delayed steps run through the scheduler
// on the main thread and are dropped when the state is gone.
#pragma once

#include <chrono>
#include <functional>

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/detail/chat_screen_capabilities.h"
#include "app/chat/detail/chat_screen_composer.h"
#include "app/chat/detail/chat_screen_confirmations.h"
#include "app/chat/detail/chat_screen_encryption.h"
#include "app/chat/detail/chat_screen_gif_forward.h"
#include "app/chat/detail/chat_screen_header.h"
#include "app/chat/detail/chat_screen_list.h"
#include "app/chat/detail/chat_screen_notices.h"
#include "app/chat/detail/chat_screen_row_actions.h"
#include "app/chat/detail/chat_screen_selection.h"
#include "app/chat/detail/chat_screen_updates.h"
#include "app/chat/detail/screen_chat.h"
#include "app/chat/detail/screen_rooms.h"
#include "app/state/app_view_model.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatDetailState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // What the screen takes from the app (`ChatDetailServices`) for what was
  // not set on it; set once by its view.
  Q_PROPERTY(kandro::chat::ChatDetailServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)

  // The open chat ("" and false while none is found).
  Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
  Q_PROPERTY(QString peerId READ peerId NOTIFY chatChanged)
  Q_PROPERTY(QString kind READ kind NOTIFY chatChanged)
  Q_PROPERTY(bool isGroup READ isGroup NOTIFY chatChanged)
  Q_PROPERTY(QString groupState READ groupState NOTIFY chatChanged)

  // The parts.
  Q_PROPERTY(kandro::chat::ChatScreenCapabilities* capabilities READ capabilities CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenList* list READ list CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenRowActions* rowActions READ rowActions CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenComposer* composer READ composer CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenGifForward* gifForward READ gifForward CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenEncryption* encryption READ encryption CONSTANT)
  Q_PROPERTY(kandro::chat::ChatScreenUpdates* updates READ updates CONSTANT)
  // Selection mode, the selected messages, the forward sheet and the
  // delete dialog.
  Q_PROPERTY(kandro::chat::ChatScreenSelection* selection READ selection CONSTANT)
  // The sheets the header opens and the delete and clear confirmations.
  Q_PROPERTY(kandro::chat::ChatScreenConfirmations* confirmations READ confirmations CONSTANT)
  // What the header shows: the titles, a room's member line, the
  // encryption mark and its actions.
  Q_PROPERTY(kandro::chat::ChatScreenHeader* header READ header CONSTANT)
  // The closed-room line with its join offer, and the banners.
  Q_PROPERTY(kandro::chat::ChatScreenNotices* notices READ notices CONSTANT)

 public:
  // Runs `block` on the main thread after `delay`.
  using Scheduler = ScreenChat::Scheduler;

  explicit ChatDetailState(QObject* parent = nullptr);
  ~ChatDetailState() override;

  // The view models as set (null while none).
  ChatViewModel* chatViewModel() const { return shared_.chatViewModel(); }
  void setChatViewModel(ChatViewModel* vm);
  state::AppViewModel* appViewModel() const { return shared_.appViewModel(); }
  void setAppViewModel(state::AppViewModel* appVM);
  const QString& chatId() const { return chatId_; }
  void setChatId(const QString& id);

  // Replaces the timer of delayed steps (tests step it by hand).
  void setScheduler(Scheduler scheduler) { shared_.setScheduler(std::move(scheduler)); }
  // Runs `block` after `delay` through the scheduler.
  void schedule(std::chrono::milliseconds delay, std::function<void()> block) const {
    shared_.schedule(delay, std::move(block));
  }
  // The block list of `services`, unless one was set.
  ChatDetailServices* services() const { return services_; }
  void setServices(ChatDetailServices* services);
  // QQmlParserStatus: a screen state the QML engine makes follows the
  // encryption status and the notification bus that engine was given
  // (app/client/engine_services.h), unless they were set.
  void classBegin() override;
  void componentComplete() override {}
  // Where stored messages are read; unset, the store its QML engine was given.
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  store::StorageService& storage() const;
  // Who joins a left room again, knows which rooms are encrypted and counts
  // channel posts; by default the app state's group service when it offers
  // it (null without one). The header's lock follows the rooms it reports
  // as encrypted later.
  void setRooms(ScreenRooms* rooms);
  ScreenRooms* roomsService() const;

  bool hasChat() const { return shared_.chat() != nullptr; }
  QString peerId() const;
  QString kind() const;
  bool isGroup() const;
  QString groupState() const;
  const store::ChatPtr& chat() const { return shared_.chat(); }
  // Looks the chat up again and decides everything derived from it anew.
  void reloadChat();

  // The screen is shown: makes the chat the view model's target and the
  // app's visible chat, marks it read, starts presence polling, drops the
  // view model's own pending rows, asks for a rebuild of the rows, resets
  // the paging flags and arms older pages after `ChatScreenList::
  // kOlderArmDelay`, and follows the chat's stored-message changes while
  // shown.
  Q_INVOKABLE void open();
  // The screen went away: undoes what `open` set up that belongs to it.
  Q_INVOKABLE void leave();
  // Sets a positive unread count to 0 and has the app state save the store
  // and publish the chats; nothing happens for a count of 0.
  Q_INVOKABLE void markChatRead();

  ChatScreenCapabilities* capabilities() const { return capabilities_; }
  ChatScreenList* list() const { return list_; }
  ChatScreenRowActions* rowActions() const { return rowActions_; }
  ChatScreenComposer* composer() const { return composer_; }
  ChatScreenGifForward* gifForward() const { return gifForward_; }
  ChatScreenEncryption* encryption() const { return encryption_; }
  ChatScreenUpdates* updates() const { return updates_; }
  ChatScreenSelection* selection() const { return selection_; }
  ChatScreenConfirmations* confirmations() const { return confirmations_; }
  ChatScreenHeader* header() const { return header_; }
  ChatScreenNotices* notices() const { return notices_; }

 signals:
  void servicesChanged();
  void modelsChanged();
  void chatIdChanged();
  void chatChanged();
  // The screen is to close: its chat was deleted here or elsewhere.
  void dismissRequested();

 private:
  ChatDetailServices* services_ = nullptr;
  QString chatId_;
  store::StorageService* storage_ = nullptr;
  // The chat, the view models, the store, the rooms and the scheduler, as
  // the parts read them.
  ScreenChat shared_;
  // The encryption states the parts read, whichever source is set.
  ChatEncryptionFeed* encryptionFeed_;
  // Made in this order; a part reads the others only after the screen's
  // constructor has made them all.
  ChatScreenSelection* selection_;
  ChatScreenConfirmations* confirmations_;
  ChatScreenHeader* header_;
  ChatScreenCapabilities* capabilities_;
  ChatScreenNotices* notices_;
  ChatScreenList* list_;
  ChatScreenRowActions* rowActions_;
  ChatScreenComposer* composer_;
  ChatScreenGifForward* gifForward_;
  ChatScreenEncryption* encryption_;
  ChatScreenUpdates* updates_;
};

}  // namespace kandro::chat
