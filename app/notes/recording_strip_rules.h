// What the recording strip shows, phase by phase, and the numbers it draws:
// the note time format, the live dot's brightness, the video preview's total
// length and the voice preview's media description.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/store/media_payload.h"
#include "app/store/ui_chat_message.h"

namespace kandro::notes {

enum class RecorderPhase { idle, recording, recordingLocked, processing, preview };
// "idle", "recording", "recordingLocked", "processing", "preview".
QString phaseName(RecorderPhase p);

enum class StripItem {
  liveDot,
  elapsed,
  levelBars,
  spacer,
  cancelHint,
  discard,
  spinner,
  preparing,
  preview
};
// The strip's items, left to right; level bars only for voice notes, the
// preview only when a prepared note is present.
std::vector<StripItem> stripItems(RecorderPhase phase, bool voice, bool hasPrepared);
// "liveDot", "elapsed", "levelBars", "spacer", "cancelHint", "discard",
// "spinner", "preparing", "preview".
QString stripItemName(StripItem item);

// Whole seconds as "%d:%02d" of minutes and seconds: 59.99 → "0:59",
// 3600 → "60:00". Negative or non-finite seconds read 0:00.
QString noteTime(double seconds);
// The live dot's opacity, 0.4 + 0.6 × level.
double liveDotOpacity(double level);
// The larger of 0.1 s, the player's length and the payload's duration.
double videoPreviewTotal(double playerDuration, std::optional<int64_t> durationMs);
// The media description the voice preview hands to the voice bubble.
store::UIChatMessage::MediaInfo voicePreviewInfo(const store::MediaPayload& payload,
                                                 const QString& filePath);

}  // namespace kandro::notes
