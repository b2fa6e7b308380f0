// `RoomHistoryPages`: the pages of a room's older history that the message
// list fetches from the service (`MessageListModel::history`). The loader is
// the app state's group service once the list has an app state, unless the
// wiring handed in one of its own. A page asked for while another chat was
// open is dropped when it ends.
//
// Thread safety: main thread only, like the list that owns it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

namespace kandro::state {
class AppViewModel;
}

namespace kandro::chat {

class RoomHistoryPages {
 public:
  // Fetches one page of a room's older history from the service and calls
  // `done` on the main thread when it has ended, whatever the outcome.
  using Loader = std::function<void(const std::string& roomId, std::function<void()> done)>;

  // A loader of the wiring's own, which the app state's does not replace.
  void setLoader(Loader loader);
  // The app state's group service as the loader, unless one of the wiring's
  // own is set; none: no loader.
  void followApp(state::AppViewModel* app);
  bool available() const { return static_cast<bool>(loader_); }
  // Another chat is open: pages asked for before are dropped.
  void nextChat() { ++generation_; }
  // Fetches a page of `roomId`: `finished` runs when it has ended and, when
  // it returns true, `held` `MessageSection::kServiceAnchorHold` after that;
  // each only while the same chat is open and `list` (the owner) lives.
  // Needs a loader.
  void fetch(const std::string& roomId, QObject& list, std::function<bool()> finished,
             std::function<void()> held);

 private:
  Loader loader_;
  bool loaderFromApp_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace kandro::chat
