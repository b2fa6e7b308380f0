// `CallHistoryEntry`: the stored row of one line of the call history.
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/model.h"
#include "app/store/predicate.h"

namespace kandro::store {

enum class CallHistoryStatus { completed, missed, declined, cancelled, noAnswer };

std::string_view rawValue(CallHistoryStatus s);
// Exact, case-sensitive: any other text gives no value.
std::optional<CallHistoryStatus> callHistoryStatusFromRaw(std::string_view raw);

class CallHistoryEntry final : public Model {
 public:
  static std::shared_ptr<CallHistoryEntry> make(Uuid id, std::string peerKandroId, std::string kind,
                                                bool isOutgoing, Date timestamp, double duration,
                                                std::string statusRaw, bool isSeen);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  // How the call ended; an unknown stored text reads as `completed`.
  CallHistoryStatus status() const;

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(std::string, peerKandroId, setPeerKandroId);
  KANDRO_STORE_ATTR(std::string, kind, setKind);
  KANDRO_STORE_ATTR(bool, isOutgoing, setIsOutgoing);
  KANDRO_STORE_ATTR(Date, timestamp, setTimestamp);
  KANDRO_STORE_ATTR(double, duration, setDuration);
  KANDRO_STORE_ATTR(std::string, statusRaw, setStatusRaw);
  KANDRO_STORE_ATTR(bool, isSeen, setIsSeen);
};

namespace call_col {
using E = CallHistoryEntry;
inline const Col<E, std::string> statusRaw{"statusRaw"};
inline const Col<E, bool> isSeen{"isSeen"};
inline const Col<E, Date> timestamp{"timestamp"};
}  // namespace call_col

// The unseen missed calls: status text exactly "missed" and not seen.
inline Predicate<CallHistoryEntry> unseenMissedCalls() {
  return call_col::statusRaw == std::string("missed") && call_col::isSeen == false;
}

}  // namespace kandro::store
