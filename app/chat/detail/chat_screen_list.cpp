#include "app/chat/detail/chat_screen_list.h"

#include <QPointer>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/screen_chat.h"

namespace kandro::chat {

ChatScreenList::ChatScreenList(const ScreenChat& screen, QObject* parent)
    : QObject(parent), screen_(screen) {}

void ChatScreenList::reset() {
  state_ = ChatScreenState{};
  emit wallpaperChanged();
  emit onScreenChanged();
  emit olderArmedChanged();
  emit openedAtNewestChanged();
  emit endInSightChanged();
  emit refreshTriggerChanged();
}

void ChatScreenList::setWallpaper(const QString& id) {
  if (id.toStdString() == state_.wallpaper) return;
  state_.wallpaper = id.toStdString();
  emit wallpaperChanged();
}

void ChatScreenList::setOnScreen(bool v) {
  if (state_.onScreen == v) return;
  state_.onScreen = v;
  emit onScreenChanged();
}

void ChatScreenList::setOlderArmed(bool v) {
  if (state_.olderArmed == v) return;
  state_.olderArmed = v;
  emit olderArmedChanged();
}

void ChatScreenList::setOpenedAtNewest(bool v) {
  if (state_.openedAtNewest == v) return;
  state_.openedAtNewest = v;
  emit openedAtNewestChanged();
}

void ChatScreenList::setEndInSight(bool v) {
  if (state_.endInSight == v) return;
  state_.endInSight = v;
  emit endInSightChanged();
}

QString ChatScreenList::refreshTrigger() const {
  return QString::fromStdString(state_.refreshTrigger.toString());
}

void ChatScreenList::refresh() {
  state_.refreshTrigger = store::Uuid::random();
  emit refreshTriggerChanged();
}

void ChatScreenList::restartPaging() {
  refresh();
  setOlderArmed(false);
  setOpenedAtNewest(false);
  // Older pages wait until the list has been laid out at its end; the top of
  // a list that is still filling would otherwise page at once. Leaving does
  // not cancel the arming.
  QPointer<ChatScreenList> weak(this);
  screen_.schedule(kOlderArmDelay, [weak] {
    if (weak) weak->setOlderArmed(true);
  });
}

void ChatScreenList::removeOwnRows() {
  ChatViewModel* vm = screen_.chatViewModel();
  if (!vm) return;
  const std::string self = vm->session().selfId().toStdString();
  const auto own = [&self](const std::string& sender) { return sender == self || sender == "me"; };
  std::vector<store::UIChatMessage> kept;
  bool removed = false;
  for (const auto& row : vm->messages()) {
    bool drop = false;
    if (const auto* text = std::get_if<store::UIChatMessage::Text>(&row.kind)) {
      drop = own(text->sender);
    } else if (const auto* file = std::get_if<store::UIChatMessage::FileNotif>(&row.kind)) {
      drop = own(file->sender);
    }
    if (drop) {
      removed = true;
    } else {
      kept.push_back(row);
    }
  }
  if (removed) vm->setMessages(std::move(kept));
}

}  // namespace kandro::chat
