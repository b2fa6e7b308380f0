#include "sdk/client/dispatch/resync_state.h"

namespace kandro::client {

ResyncCursors ResyncState::cursors() const {
  std::lock_guard lk(mu_);
  return cursors_;
}

void ResyncState::seed(const ResyncCursors& cursors) {
  std::lock_guard lk(mu_);
  cursors_ = cursors;
}

std::string ResyncState::request() {
  HistoryRequestPayload req;
  req.LastReceivedCmdSeq = resyncFloor(dedup_.ExportReceivedCmdSeq());
  req.LastReceivedFileSeq = dedup_.fileNotifResyncCursor();
  req.Cursors = cursors();
  for (const auto& [sender, seq] : dedup_.ExportReceivedSeqs()) {
    req.LastReceivedSeq[sender] = resyncFloor(seq);
  }
  {
    std::lock_guard lk(mu_);
    base_ = req;
  }
  auto json = frame::encodeJson(req);
  return json.ok() ? *json : std::string();
}

std::optional<std::string> ResyncState::onPayload(std::string_view payload) {
  if (!looksLikeHistoryAck(payload)) return std::nullopt;
  auto ack = frame::decodeJson<HistoryAck>(payload);
  if (!ack.ok() || ack->Type != "history_ack") return std::nullopt;
  HistoryRequestPayload next;
  {
    std::lock_guard lk(mu_);
    const ResyncCursors prev = cursors_;
    cursors_ = ack->Cursors;
    if (!ack->More || !base_ || !cursorsAdvanced(prev, ack->Cursors)) {
      base_.reset();
      return std::nullopt;
    }
    next = *base_;
  }
  next.Cursors = ack->Cursors;
  next.Continue = true;
  auto json = frame::encodeJson(next);
  if (!json.ok()) return std::nullopt;
  return *json;
}

}  // namespace kandro::client
