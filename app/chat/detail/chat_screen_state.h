// The state of one open chat screen with the values every new screen starts
// from. A screen is made per chat: opening another chat (or the same chat
// again) starts from these values, so nothing of one visit's selection,
// sheets or flags carries over.
//
// The paging window of the message list (the rows shown, the older-page
// anchor and its timing) is the list model's own state, not kept here.
//
// Thread safety: a plain value; confined to the thread of its screen.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app/store/uuid.h"

namespace kandro::chat {

struct ChatScreenState {
  // Sheets, alerts and dialogs: each is shown while its flag is set.
  bool showGIFGallery = false;
  bool safetyCodeShown = false;
  bool showPostComposer = false;
  // The wallpaper drawn behind the list, by id, until the chat's own choice
  // is read.
  std::string wallpaper = "none";
  // Every new value makes the list rebuild its rows.
  store::Uuid refreshTrigger = store::Uuid::random();
  // The screen is shown; rebuilds run only while it is.
  bool onScreen = false;
  // Older pages may be loaded (set shortly after opening).
  bool olderArmed = false;
  // The list has been moved to its newest row once since opening.
  bool openedAtNewest = false;
  // The end mark of the list is visible.
  bool endInSight = false;
  // Written with the banners' height; read by nothing yet.
  double bannersHeight = 0;
  // Second condition of keeping the end in sight when the banners change.
  bool listOverflows = false;
};

}  // namespace kandro::chat
