// `CallHistoryWriter`: the call history rows the calls leave in the store,
// owned by `CallViewModel`: the current call's direction, start and connect
// time as its row will give them, one row for every call that ends, with its
// status, start and length, one for an invite missed without ringing, and
// the count of the missed calls not yet seen.
//
// Thread safety: main thread only, like the store's context it writes to.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/calls/call_state.h"
#include "app/state/state_clock.h"
#include "app/store/value.h"

namespace kandro::store {
class CallHistoryEntry;
class StorageService;
}  // namespace kandro::store

namespace kandro::calls {

class CallHistoryWriter {
 public:
  // `storage` none: nothing is written and nothing counted. `storage` and
  // `clock` outlive the writer; `written` runs with every row saved.
  CallHistoryWriter(store::StorageService* storage, state::StateClock* clock,
                    std::function<void(const store::CallHistoryEntry&)> written);

  // The current (or last) call: whether this side placed it, when it
  // started to ring or to dial, and when it started to run; none before
  // and after a call.
  bool callIsOutgoing() const { return outgoing_; }
  std::optional<store::Date> callStartedAt() const { return startedAt_; }
  std::optional<store::Date> connectedAt() const { return connectedAt_; }
  // A call starts now: it rings here, or it is placed (also once more, as
  // the caller agreed to place it unencrypted).
  void callStarted(bool outgoing);
  // The current call runs from now.
  void callConnected();
  // The call that was `from` has ended in `to`: its row, with the call's
  // direction, start and connect time (none: now), which it forgets.
  void recordEnd(const CallState& from, const CallState& to);
  // An invite that never rang, missed now and not yet seen.
  void writeMissed(const QString& peerID, const QString& kind);
  int unseenMissedCount() const;

 private:
  store::StorageService* storage_;
  state::StateClock* clock_;
  std::function<void(const store::CallHistoryEntry&)> written_;
  bool outgoing_ = false;
  std::optional<store::Date> startedAt_;
  std::optional<store::Date> connectedAt_;
};

}  // namespace kandro::calls
