// History requests: the resync state (resync_state.h) builds them; here they
// are queued, and a follow-up goes out on a task.
#include "sdk/client/dispatch/resync.h"

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"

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

Resync::Resync(ResyncEnv env) : env_(std::move(env)), logger_(env_.logger), resync_(env_.dedup) {}

ResyncCursors Resync::currentResyncCursors() const { return resync_.cursors(); }

void Resync::SeedResyncCursors(const ResyncCursors& cursors) { resync_.seed(cursors); }

std::string Resync::buildHistoryRequestPayload() { return resync_.request(); }

Status Resync::RequestHistory() {
  return sendPrioritized(historyFrame(buildHistoryRequestPayload()));
}

void Resync::captureResyncCursors(const frame::Frame& f) {
  if (f.Type != frame::FrameData) return;
  auto next = resync_.onPayload(f.Payload.text());
  if (!next) return;
  safeGo("resyncContinue", [this, body = std::move(*next)] {
    if (Status s = sendPrioritized(historyFrame(body)); !s.ok()) {
      logger_->warn("resync continuation request failed", {log::err(s)});
    }
  });
}

}  // namespace kandro::client
