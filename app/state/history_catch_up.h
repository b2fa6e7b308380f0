// `HistoryCatchUp`: whether this device is still receiving the history the
// service holds for it after a connect (`catchingUp`), and whether that is
// the first history of an empty store (`firstSync`). While catching up, old
// messages make no sound; during the first sync nothing raises an unread
// count, a sound or a notification.
//
// The client asks for the history once per connect and the service ends
// each ask with one final acknowledgement. The news of a connect and the
// acknowledgement come on different client tasks, so the acknowledgement
// may overtake its connect; counting both keeps such a connect from raising
// catch-up flags that nothing would clear any more. At most one
// acknowledgement is ahead of the connects, and none across a disconnect.
//
// Thread safety: main thread only.
#pragma once

#include <algorithm>

namespace kandro::state {

class HistoryCatchUp {
 public:
  bool catchingUp() const { return catchingUp_; }
  bool firstSync() const { return firstSync_; }

  // A connect; `storeEmpty` when no chat is stored yet.
  void connected(bool storeEmpty) {
    ++connectsHeard_;
    const bool behind = finalAcksHeard_ < connectsHeard_;
    catchingUp_ = behind;
    firstSync_ = behind && storeEmpty;
  }
  // The service's last acknowledgement of a history ask.
  void finalAcknowledgement() {
    catchingUp_ = false;
    firstSync_ = false;
    finalAcksHeard_ = std::min(finalAcksHeard_ + 1, connectsHeard_ + 1);
  }
  void disconnected() { finalAcksHeard_ = std::min(finalAcksHeard_, connectsHeard_); }

 private:
  bool catchingUp_ = false;
  bool firstSync_ = false;
  int connectsHeard_ = 0;
  int finalAcksHeard_ = 0;
};

}  // namespace kandro::state
