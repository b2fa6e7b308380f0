// `CallHistoryWriter`: the call history rows the calls leave in the store,
// owned by `CallViewModel`: one row for every call that ends, with its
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
class StorageService;
}

namespace kandro::calls {

class CallHistoryWriter {
 public:
  // `storage` none: nothing is written and nothing counted. `storage` and
  // `clock` outlive the writer; `written` runs after every row saved.
  CallHistoryWriter(store::StorageService* storage, state::StateClock* clock,
                    std::function<void()> written);

  // The call that was `from` has ended in `to`; `outgoing`, `startedAt` and
  // `connectedAt` are the call's own (none: now).
  void recordEnd(const CallState& from, const CallState& to, bool outgoing,
                 std::optional<store::Date> startedAt, std::optional<store::Date> connectedAt);
  // An invite that never rang, missed now and not yet seen.
  void writeMissed(const QString& peerID, const QString& kind);
  int unseenMissedCount() const;

 private:
  store::StorageService* storage_;
  state::StateClock* clock_;
  std::function<void()> written_;
};

}  // namespace kandro::calls
