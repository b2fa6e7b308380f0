// `ChatScreenList`: the open chat's message list as the screen holds it
// (`ChatDetailState::list`): the wallpaper behind it, whether the screen is
// shown, the paging flags (older pages armed, opened at the newest row, the
// end in sight) and the trigger whose every new value makes the list
// rebuild its rows.
//
// Thread safety: main thread only, like the screen that owns it. The delayed
// arming of older pages is dropped when the part is gone.
#pragma once

#include <chrono>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/chat/detail/chat_screen_state.h"

namespace kandro::chat {

class ScreenChat;

class ChatScreenList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The message list of a ChatDetailState")
  // Id of the wallpaper drawn behind the message list.
  Q_PROPERTY(QString wallpaper READ wallpaper WRITE setWallpaper NOTIFY wallpaperChanged)
  Q_PROPERTY(bool onScreen READ onScreen NOTIFY onScreenChanged)
  Q_PROPERTY(bool olderArmed READ olderArmed NOTIFY olderArmedChanged)
  Q_PROPERTY(
      bool openedAtNewest READ openedAtNewest WRITE setOpenedAtNewest NOTIFY openedAtNewestChanged)
  Q_PROPERTY(bool endInSight READ endInSight WRITE setEndInSight NOTIFY endInSightChanged)
  Q_PROPERTY(QString refreshTrigger READ refreshTrigger NOTIFY refreshTriggerChanged)

 public:
  // How long after opening older pages may start loading.
  static constexpr std::chrono::milliseconds kOlderArmDelay{800};

  ChatScreenList(const ScreenChat& screen, QObject* parent);

  // The values every new screen starts from (another chat on the screen),
  // each announced.
  void reset();

  const ChatScreenState& state() const { return state_; }
  QString wallpaper() const { return QString::fromStdString(state_.wallpaper); }
  void setWallpaper(const QString& id);
  bool onScreen() const { return state_.onScreen; }
  void setOnScreen(bool v);
  bool olderArmed() const { return state_.olderArmed; }
  bool openedAtNewest() const { return state_.openedAtNewest; }
  void setOpenedAtNewest(bool v);
  bool endInSight() const { return state_.endInSight; }
  void setEndInSight(bool v);
  QString refreshTrigger() const;

  // A new trigger: the list rebuilds its rows.
  void refresh();
  // The screen opened: a new trigger, the paging flags back to their start
  // and older pages armed after `kOlderArmDelay`.
  void restartPaging();
  // Removes the own text and file-notice rows from the view model's rows.
  void removeOwnRows();

 signals:
  void wallpaperChanged();
  void onScreenChanged();
  void olderArmedChanged();
  void openedAtNewestChanged();
  void endInSightChanged();
  void refreshTriggerChanged();

 private:
  void setOlderArmed(bool v);

  const ScreenChat& screen_;
  ChatScreenState state_;
};

}  // namespace kandro::chat
