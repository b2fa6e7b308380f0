#include "app/calls/call_history_writer.h"

#include <string>
#include <utility>

#include "app/store/call_history_entry.h"
#include "app/store/storage_service.h"

namespace kandro::calls {

using Case = CallState::Case;

CallHistoryWriter::CallHistoryWriter(store::StorageService* storage, state::StateClock* clock,
                                     std::function<void(const store::CallHistoryEntry&)> written)
    : storage_(storage), clock_(clock), written_(std::move(written)) {}

void CallHistoryWriter::callStarted(bool outgoing) {
  outgoing_ = outgoing;
  startedAt_ = clock_->now();
}

void CallHistoryWriter::callConnected() { connectedAt_ = clock_->now(); }

void CallHistoryWriter::recordEnd(const CallState& from, const CallState& to) {
  const bool outgoing = outgoing_;
  const std::optional<store::Date> startedAt = std::exchange(startedAt_, std::nullopt);
  const std::optional<store::Date> connectedAt = std::exchange(connectedAt_, std::nullopt);
  using store::CallHistoryStatus;
  CallHistoryStatus status;
  const QString reason = to.is(Case::ended) ? to.reason() : QString();
  if (from.is(Case::active)) {
    status = CallHistoryStatus::completed;
  } else if (to.is(Case::idle)) {
    status = outgoing ? CallHistoryStatus::cancelled : CallHistoryStatus::declined;
  } else if (outgoing) {
    status = reason == QStringLiteral("declined_by_callee") || reason == QStringLiteral("busy")
                 ? CallHistoryStatus::declined
                 : CallHistoryStatus::noAnswer;
  } else {
    status = reason == QStringLiteral("declined_elsewhere") ? CallHistoryStatus::declined
                                                            : CallHistoryStatus::missed;
  }
  const store::Date now = clock_->now();
  double duration = 0;
  if (status == CallHistoryStatus::completed) {
    const store::Date base = connectedAt.value_or(now);
    duration = store::secondsSince1970(now) - store::secondsSince1970(base);
  }
  // A call taken on another device is no missed call to point out.
  const bool seen =
      status != CallHistoryStatus::missed || reason == QStringLiteral("answered_elsewhere");
  const CallInfo& info = *from.info();
  if (storage_ == nullptr) return;
  const auto entry = store::CallHistoryEntry::make(
      store::Uuid::random(), info.peerID.toStdString(), info.kind.toStdString(), outgoing,
      startedAt.value_or(now), duration, std::string(store::rawValue(status)), seen);
  storage_->context().insert(entry);
  // A failed save stays pending in the context and goes with the next one.
  storage_->saveChanges();
  written_(*entry);
}

void CallHistoryWriter::writeMissed(const QString& peerID, const QString& kind) {
  if (storage_ == nullptr) return;
  const auto entry = store::CallHistoryEntry::make(
      store::Uuid::random(), peerID.toStdString(), kind.toStdString(), false, clock_->now(), 0,
      std::string(store::rawValue(store::CallHistoryStatus::missed)), false);
  storage_->context().insert(entry);
  storage_->saveChanges();
  written_(*entry);
}

int CallHistoryWriter::unseenMissedCount() const {
  if (storage_ == nullptr) return 0;
  store::FetchDescriptor<store::CallHistoryEntry> d;
  d.predicate = store::unseenMissedCalls();
  auto n = storage_->context().fetchCount(d);
  return n.ok() ? static_cast<int>(*n) : 0;
}

}  // namespace kandro::calls
