// `ScreenChat`: the open chat as the chat screen's parts read it: the chat
// record found for the screen's id, the view models it was found through,
// where stored messages are read, the rooms service and the timer of delayed
// steps. The screen (`ChatDetailState`) owns it and keeps it current; each
// part is given it read-only at construction.
//
// Thread safety: main thread only, like the screen.
#pragma once

#include <chrono>
#include <functional>

#include <QPointer>
#include <QString>

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/screen_rooms.h"
#include "app/state/app_view_model.h"
#include "app/store/storage_service.h"

namespace kandro::chat {

class ScreenChat {
 public:
  // Runs `block` on the main thread after `delay`.
  using Scheduler =
      std::function<void(std::chrono::milliseconds delay, std::function<void()> block)>;

  // The chat record (null while none is found).
  const store::ChatPtr& chat() const { return chat_; }
  void setChat(store::ChatPtr chat) { chat_ = std::move(chat); }
  // The chat's peer id ("" without a chat).
  QString peerId() const {
    return chat_ ? QString::fromStdString(chat_->peerKandroId()) : QString();
  }

  // The view models as set (null while none).
  ChatViewModel* chatViewModel() const { return vm_.data(); }
  void setChatViewModel(ChatViewModel* vm) { vm_ = vm; }
  state::AppViewModel* appViewModel() const { return appVM_.data(); }
  void setAppViewModel(state::AppViewModel* appVM) { appVM_ = appVM; }

  // Where stored messages are read.
  store::StorageService& storage() const { return storage_(); }
  void setStorage(std::function<store::StorageService&()> storage) {
    storage_ = std::move(storage);
  }

  // The rooms service as set, else the app state's group service when it
  // offers it (null without one).
  ScreenRooms* roomsService() const {
    if (rooms_) return rooms_;
    return appVM_ ? dynamic_cast<ScreenRooms*>(appVM_->groupHost()) : nullptr;
  }
  ScreenRooms* givenRooms() const { return rooms_; }
  void setRooms(ScreenRooms* rooms) { rooms_ = rooms; }

  // Runs `block` after `delay` through the scheduler.
  void schedule(std::chrono::milliseconds delay, std::function<void()> block) const {
    scheduler_(delay, std::move(block));
  }
  void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

 private:
  store::ChatPtr chat_;
  QPointer<ChatViewModel> vm_;
  QPointer<state::AppViewModel> appVM_;
  std::function<store::StorageService&()> storage_;
  ScreenRooms* rooms_ = nullptr;
  Scheduler scheduler_;
};

}  // namespace kandro::chat
