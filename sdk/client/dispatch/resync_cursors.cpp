#include "sdk/client/dispatch/resync_cursors.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {
KANDRO_FRAME_JSON_RECORD(client::ResyncCursors);
KANDRO_FRAME_JSON_RECORD(client::HistoryRequestPayload);
KANDRO_FRAME_JSON_RECORD(client::HistoryAck);
}  // namespace kandro::frame

namespace kandro::client {

bool cursorsAdvanced(const ResyncCursors& prev, const ResyncCursors& next) {
  auto moved = [](const std::optional<ResyncCursor>& a, const std::optional<ResyncCursor>& b) {
    if (!b) return false;
    return !a || a->StreamCreated != b->StreamCreated || a->Seq < b->Seq;
  };
  if (moved(prev.Text, next.Text) || moved(prev.File, next.File) || moved(prev.Cmd, next.Cmd)) {
    return true;
  }
  return !next.History.empty() && next.History != prev.History;
}

bool looksLikeHistoryAck(std::string_view payload) {
  return !payload.empty() && payload.front() == '{' &&
         payload.find("\"history_ack\"") != std::string_view::npos;
}

}  // namespace kandro::client
