// ResyncState: the history resync of one client without I/O. It keeps the
// service's latest cursors, builds the history request from them and the
// receive dedup's positions, and turns a page acknowledgement that announces
// more pages into the follow-up request (the first request's positions with
// the new cursors and "continue").
//
// Thread safety: every member may be called from any thread; one mutex held
// only while the cursors or the remembered request are read or replaced.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/dispatch/resync_cursors.h"

namespace kandro::client {

class ResyncState {
 public:
  // `dedup` must outlive this object.
  explicit ResyncState(ReceiveDedup& dedup) : dedup_(dedup) {}

  ResyncCursors cursors() const;
  void seed(const ResyncCursors& cursors);
  // The JSON of a new history request; it is remembered as the base of the
  // follow-up requests.
  std::string request();
  // A type-3 payload: when it is a page acknowledgement, takes its cursors;
  // returns the follow-up request's JSON only while more pages wait and the
  // cursors advanced.
  std::optional<std::string> onPayload(std::string_view payload);

 private:
  ReceiveDedup& dedup_;
  mutable std::mutex mu_;
  ResyncCursors cursors_;                      // guarded by mu_
  std::optional<HistoryRequestPayload> base_;  // guarded by mu_
};

}  // namespace kandro::client
