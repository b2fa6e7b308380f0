#include "app/store/call_history_entry.h"

#include <array>
#include <utility>

namespace kandro::store {
namespace {

constexpr std::array<std::pair<CallHistoryStatus, std::string_view>, 5> kStatuses{{
    {CallHistoryStatus::completed, "completed"},
    {CallHistoryStatus::missed, "missed"},
    {CallHistoryStatus::declined, "declined"},
    {CallHistoryStatus::cancelled, "cancelled"},
    {CallHistoryStatus::noAnswer, "noAnswer"},
}};

}  // namespace

std::string_view rawValue(CallHistoryStatus s) {
  for (const auto& [status, raw] : kStatuses) {
    if (status == s) return raw;
  }
  return {};
}

std::optional<CallHistoryStatus> callHistoryStatusFromRaw(std::string_view raw) {
  for (const auto& [status, text] : kStatuses) {
    if (text == raw) return status;
  }
  return std::nullopt;
}

std::shared_ptr<CallHistoryEntry> CallHistoryEntry::make(Uuid id, std::string peerKandroId,
                                                         std::string kind, bool isOutgoing,
                                                         Date timestamp, double duration,
                                                         std::string statusRaw, bool isSeen) {
  auto e = std::make_shared<CallHistoryEntry>();
  e->id_ = id;
  e->peerKandroId_ = std::move(peerKandroId);
  e->kind_ = std::move(kind);
  e->isOutgoing_ = isOutgoing;
  e->timestamp_ = timestamp;
  e->duration_ = duration;
  e->statusRaw_ = std::move(statusRaw);
  e->isSeen_ = isSeen;
  return e;
}

CallHistoryStatus CallHistoryEntry::status() const {
  return callHistoryStatusFromRaw(statusRaw_).value_or(CallHistoryStatus::completed);
}

const EntityInfo& CallHistoryEntry::entity() {
  using M = CallHistoryEntry;
  static const EntityInfo info{
      "CallHistoryEntry",
      {
          column("id", &M::id_),
          column("peerKandroId", &M::peerKandroId_),
          column("kind", &M::kind_),
          column("isOutgoing", &M::isOutgoing_),
          column("timestamp", &M::timestamp_),
          column("duration", &M::duration_),
          column("statusRaw", &M::statusRaw_),
          column("isSeen", &M::isSeen_),
      },
      {},
      [] { return std::shared_ptr<Model>(std::make_shared<CallHistoryEntry>()); },
  };
  return info;
}

}  // namespace kandro::store
