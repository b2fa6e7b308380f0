#include "app/notes/recording_strip_rules.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

namespace kandro::notes {
namespace {

TEST(RecordingStripRulesTest, TimesAreWholeMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* text;
  };
  const std::array cases = {Case{0, "0:00"},       Case{59.99, "0:59"}, Case{60, "1:00"},
                            Case{65.9, "1:05"},    Case{600, "10:00"},  Case{3599, "59:59"},
                            Case{3600, "60:00"},   Case{-2, "0:00"},    Case{NAN, "0:00"},
                            Case{INFINITY, "0:00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(noteTime(c.seconds), c.text);
  }
}

TEST(RecordingStripRulesTest, ItemsFollowThePhaseAndTheKind) {
  using enum StripItem;
  struct Case {
    RecorderPhase phase;
    bool voice;
    bool prepared;
    std::vector<StripItem> items;
  };
  const std::array cases = {
      Case{RecorderPhase::idle, true, false, {}},
      Case{
          RecorderPhase::recording, true, false, {liveDot, elapsed, levelBars, spacer, cancelHint}},
      Case{RecorderPhase::recording, false, false, {liveDot, elapsed, spacer, cancelHint}},
      Case{RecorderPhase::recordingLocked, true, false, {discard, elapsed, levelBars, spacer}},
      Case{RecorderPhase::processing, false, false, {spinner, preparing, spacer}},
      Case{RecorderPhase::preview, true, true, {discard, preview}},
      Case{RecorderPhase::preview, true, false, {discard}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(phaseName(c.phase).toStdString());
    EXPECT_EQ(stripItems(c.phase, c.voice, c.prepared), c.items);
  }
}

TEST(RecordingStripRulesTest, PreviewNumbersAndTheVoicePreviewsDescription) {
  EXPECT_DOUBLE_EQ(videoPreviewTotal(0, 4200), 4.2);
  EXPECT_DOUBLE_EQ(videoPreviewTotal(0, std::nullopt), 0.1);
  EXPECT_DOUBLE_EQ(videoPreviewTotal(5, 4200), 5.0);
  EXPECT_DOUBLE_EQ(liveDotOpacity(0), 0.4);
  EXPECT_DOUBLE_EQ(liveDotOpacity(1), 1.0);

  store::MediaPayload payload;
  payload.fileId = "f1";
  payload.type = "voice";
  payload.durationMs = 4200;
  payload.thumb = QByteArray(64, '\x10').toBase64().toStdString();
  const auto info = voicePreviewInfo(payload, "/data/Media/voice/f1.ogg");
  EXPECT_EQ(info.fileId, "f1");
  EXPECT_EQ(info.durationMs, 4200);
  ASSERT_TRUE(info.thumb.has_value());
  EXPECT_EQ(info.thumb->size(), 64u);
  EXPECT_EQ(info.localPath, "/data/Media/voice/f1.ogg");
  EXPECT_TRUE(info.isOutgoing);
  EXPECT_FALSE(info.unheard);
  EXPECT_EQ(info.state, store::FileState::done);

  payload.thumb = "not base64 !!";
  EXPECT_FALSE(voicePreviewInfo(payload, "/x.ogg").thumb.has_value());
}

}  // namespace
}  // namespace kandro::notes
