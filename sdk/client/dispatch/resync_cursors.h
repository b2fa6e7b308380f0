// The resync cursors (the service's resume positions, handed back in every
// history request) and the history request record itself.
//
// Thread safety: plain value types and free functions without state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_account.h"

namespace kandro::client {

// One resume position: `seq` counted in the stream created at `stream_created`.
using ResyncCursor = frame::SyncCursor;

// Each key is left out when absent or empty, so {} is "no cursors".
struct ResyncCursors {
  std::optional<ResyncCursor> Text{};
  std::optional<ResyncCursor> File{};
  std::optional<ResyncCursor> Cmd{};
  std::string History{};

  static constexpr std::string_view kJsonName = "ResyncCursors";
  static constexpr auto jsonFields() {
    using R = ResyncCursors;
    return std::tuple{frame::omitEmpty("text", &R::Text), frame::omitEmpty("file", &R::File),
                      frame::omitEmpty("cmd", &R::Cmd), frame::omitEmpty("history", &R::History)};
  }
  bool operator==(const ResyncCursors&) const = default;
};

// The history request: a type-3 payload without message header.
struct HistoryRequestPayload {
  std::string Type = "history_request";
  std::map<std::string, uint64_t> LastReceivedSeq{};
  uint64_t LastReceivedCmdSeq = 0;
  uint64_t LastReceivedFileSeq = 0;
  ResyncCursors Cursors{};
  bool Continue = false;

  static constexpr std::string_view kJsonName = "historyRequestPayload";
  static constexpr auto jsonFields() {
    using R = HistoryRequestPayload;
    return std::tuple{frame::always("type", &R::Type),
                      frame::omitEmpty("last_received_seq", &R::LastReceivedSeq),
                      frame::omitEmpty("last_received_cmd_seq", &R::LastReceivedCmdSeq),
                      frame::omitEmpty("last_received_file_seq", &R::LastReceivedFileSeq),
                      frame::always("cursors", &R::Cursors),
                      frame::omitEmpty("continue", &R::Continue)};
  }
  bool operator==(const HistoryRequestPayload&) const = default;
};

// The service's page acknowledgement: {type: "history_ack", cursors, more}.
struct HistoryAck {
  std::string Type{};
  ResyncCursors Cursors{};
  bool More = false;

  static constexpr std::string_view kJsonName = "historyAck";
  static constexpr auto jsonFields() {
    using R = HistoryAck;
    return std::tuple{frame::omitEmpty("type", &R::Type), frame::omitEmpty("cursors", &R::Cursors),
                      frame::omitEmpty("more", &R::More)};
  }
};

// True when `next` moves past `prev`: a present cursor that was absent, is on
// another stream, or has a higher sequence; or a new non-empty history text.
bool cursorsAdvanced(const ResyncCursors& prev, const ResyncCursors& next);

// The cheap test before decoding: a payload that starts with '{' and holds
// the quoted word history_ack.
bool looksLikeHistoryAck(std::string_view payload);

}  // namespace kandro::client
