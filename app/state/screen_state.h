// `ScreenState`: what the screens tell the app state about where the user
// looks: the chat shown in the detail column, whether a chat is only peeked
// at, and whether the application is in front. A chat counts as on screen
// only while it is shown and the application is active.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include "app/store/storage_service.h"

namespace kandro::state {

class ScreenState {
 public:
  std::optional<store::Uuid> visibleChatId() const { return visibleChatId_; }
  void setVisibleChatId(std::optional<store::Uuid> id) { visibleChatId_ = id; }
  // A peeked-at chat acknowledges nothing.
  bool peeking() const { return peeking_; }
  void setPeeking(bool peeking) { peeking_ = peeking; }
  bool applicationActive() const { return applicationActive_; }
  void setApplicationActive(bool active) { applicationActive_ = active; }
  bool isChatOnScreen(const store::Chat& chat) const {
    return visibleChatId_ && *visibleChatId_ == chat.id() && applicationActive_;
  }

 private:
  std::optional<store::Uuid> visibleChatId_;
  bool peeking_ = false;
  bool applicationActive_ = true;
};

}  // namespace kandro::state
