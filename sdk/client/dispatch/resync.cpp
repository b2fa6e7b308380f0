// Resync cursors and history requests: the request built from the receive
// dedup's cursors, the capture of the service's page acknowledgements and the
// follow-up request while more pages wait.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

constexpr uint8_t kHighPriority = 1;

frame::FramePtr historyFrame(const std::string& json) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameData;
  f->SetPriority(kHighPriority);
  f->Payload = frame::PayloadBytes::copyOf(json);
  return f;
}

}  // namespace

ResyncCursors Client::currentResyncCursors() const {
  std::lock_guard lk(cursorMu_);
  return resyncCursors_;
}

void Client::SeedResyncCursors(const ResyncCursors& cursors) {
  std::lock_guard lk(cursorMu_);
  resyncCursors_ = cursors;
}

std::string Client::buildHistoryRequestPayload() {
  HistoryRequestPayload req;
  req.LastReceivedCmdSeq = resyncFloor(dedup_.ExportReceivedCmdSeq());
  req.LastReceivedFileSeq = dedup_.fileNotifResyncCursor();
  req.Cursors = currentResyncCursors();
  for (const auto& [sender, seq] : dedup_.ExportReceivedSeqs()) {
    req.LastReceivedSeq[sender] = resyncFloor(seq);
  }
  {
    std::lock_guard lk(cursorMu_);
    resyncBase_ = req;
  }
  auto json = frame::encodeJson(req);
  return json.ok() ? *json : std::string();
}

Status Client::RequestHistory() {
  return sendPrioritized(historyFrame(buildHistoryRequestPayload()));
}

void Client::captureResyncCursors(const frame::Frame& f) {
  if (f.Type != frame::FrameData || !looksLikeHistoryAck(f.Payload.text())) return;
  auto ack = frame::decodeJson<HistoryAck>(f.Payload.text());
  if (!ack.ok() || ack->Type != "history_ack") return;
  HistoryRequestPayload next;
  {
    std::lock_guard lk(cursorMu_);
    const ResyncCursors prev = resyncCursors_;
    resyncCursors_ = ack->Cursors;
    if (!ack->More || !resyncBase_ || !cursorsAdvanced(prev, ack->Cursors)) {
      resyncBase_.reset();
      return;
    }
    next = *resyncBase_;
  }
  next.Cursors = ack->Cursors;
  next.Continue = true;
  auto json = frame::encodeJson(next);
  if (!json.ok()) return;
  safeGo("resyncContinue", [this, body = *json] {
    if (Status s = sendPrioritized(historyFrame(body)); !s.ok()) {
      logger_->warn("resync continuation request failed", {log::err(s)});
    }
  });
}

}  // namespace kandro::client
