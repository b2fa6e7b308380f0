#include "app/notes/record_button_logic.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::notes {
namespace {

constexpr RecorderSnapshot kIdleVoice{false, false, true};
constexpr RecorderSnapshot kIdleVideo{false, false, false};
constexpr RecorderSnapshot kHeld{true, false, true};
constexpr RecorderSnapshot kLocked{true, true, true};

TEST(RecordButtonLogicTest, APressBecomesAHoldAfterAQuarterSecondWithinTenPoints) {
  struct Case {
    double seconds;
    double moved;
    bool hold;
  };
  const std::array cases = {Case{0.24, 0, false}, Case{0.25, 0, true}, Case{1.0, 10, true},
                            Case{1.0, 10.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, " << c.moved << " pt");
    EXPECT_EQ(pressBecomesHold(c.seconds, c.moved), c.hold);
  }
}

TEST(RecordButtonLogicTest, SlidesPastEightyPointsCancelOrLock) {
  struct Case {
    const char* name;
    Translation drag;
    bool cancel;
    bool lock;
    Translation shown;  // the button's displacement afterwards
  };
  const std::array cases = {
      Case{"left 80", {-80, 0}, false, false, {-80, 0}},
      Case{"left 80.5", {-80.5, 0}, true, false, {0, 0}},
      Case{"up 80", {0, -80}, false, false, {0, -80}},
      Case{"up 80.5", {0, -80.5}, false, true, {0, 0}},
      Case{"left and up", {-81, -81}, true, false, {0, 0}},
      Case{"right and down", {120, 120}, false, false, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordButtonLogic logic(false, true);
    EXPECT_TRUE(logic.holdChanged(kIdleVoice, std::nullopt).start);
    const RecordButtonActions a = logic.holdChanged(kHeld, c.drag);
    EXPECT_EQ(a.cancel, c.cancel);
    EXPECT_EQ(a.lock, c.lock);
    EXPECT_FALSE(a.start);
    EXPECT_EQ(logic.displacement(kHeld), c.shown);
    // A cancelled hold's release stops nothing; a held one stops.
    EXPECT_EQ(logic.holdEnded(kHeld).stop, !c.cancel);
  }
}

TEST(RecordButtonLogicTest, ReleaseStopsOnlyAnUnlockedRecording) {
  RecordButtonLogic logic(false, true);
  (void)logic.holdChanged(kIdleVoice, Translation{});
  EXPECT_TRUE(logic.holdChanged(kHeld, Translation{0, -90}).lock);
  EXPECT_EQ(logic.holdEnded(kLocked), RecordButtonActions{});

  // A slide while the recorder still starts counts once recording has begun.
  RecordButtonLogic early(false, true);
  (void)early.holdChanged(kIdleVoice, Translation{-100, 0});
  EXPECT_EQ(early.drag(), Translation{});
  EXPECT_TRUE(early.holdChanged(kHeld, Translation{-100, 0}).cancel);

  // Released before the recording began: the late recording is cancelled.
  RecordButtonLogic released(false, true);
  (void)released.holdChanged(kIdleVoice, std::nullopt);
  EXPECT_FALSE(released.holdEnded(kIdleVoice).stop);
  EXPECT_TRUE(released.cancelAfterStart(kHeld));
  EXPECT_FALSE(logic.cancelAfterStart(kLocked));
}

TEST(RecordButtonLogicTest, ClicksCycleTheModesAndTheClickAfterAHoldIsSwallowed) {
  // With an editor: voice → video note → editor → voice.
  RecordButtonLogic logic(false, true);
  EXPECT_TRUE(logic.clicked(kIdleVoice).toggleKind);
  const RecordButtonActions toEditor = logic.clicked(kIdleVideo);
  EXPECT_EQ(toEditor.storeEditor, true);
  EXPECT_FALSE(toEditor.toggleKind);
  EXPECT_EQ(logic.icon(kIdleVideo), "square.and.pencil");
  EXPECT_STREQ(logic.label(kIdleVideo), "Write in the editor");
  // In editor mode a hold opens the editor and records nothing.
  const RecordButtonActions hold = logic.holdChanged(kIdleVideo, std::nullopt);
  EXPECT_TRUE(hold.openEditor);
  EXPECT_FALSE(hold.start);
  (void)logic.holdEnded(kIdleVideo);
  EXPECT_EQ(logic.clicked(kIdleVideo), RecordButtonActions{});  // the hold's own click
  const RecordButtonActions back = logic.clicked(kIdleVideo);
  EXPECT_EQ(back.storeEditor, false);
  EXPECT_TRUE(back.toggleKind);

  // Without an editor the clicks only alternate, and a stored editor mode
  // shows the kind's icon.
  RecordButtonLogic plain(true, false);
  EXPECT_EQ(plain.icon(kIdleVoice), "mic.fill");
  EXPECT_STREQ(plain.label(kIdleVideo), "Record video message");
  EXPECT_TRUE(plain.clicked(kIdleVoice).toggleKind);
  const RecordButtonActions again = plain.clicked(kIdleVideo);
  EXPECT_TRUE(again.toggleKind);
  EXPECT_FALSE(again.storeEditor.has_value());
}

TEST(RecordButtonLogicTest, WithoutVideoNotesClicksOnlyReachTheEditor) {
  RecorderSnapshot voiceOnly = kIdleVoice;
  voiceOnly.videoAvailable = false;
  // With an editor: voice → editor → voice, the kind never switches.
  RecordButtonLogic logic(false, true);
  const RecordButtonActions toEditor = logic.clicked(voiceOnly);
  EXPECT_EQ(toEditor.storeEditor, true);
  EXPECT_FALSE(toEditor.toggleKind);
  EXPECT_EQ(logic.icon(voiceOnly), "square.and.pencil");
  const RecordButtonActions back = logic.clicked(voiceOnly);
  EXPECT_EQ(back.storeEditor, false);
  EXPECT_FALSE(back.toggleKind);
  EXPECT_EQ(logic.icon(voiceOnly), "mic.fill");
  // Without an editor a click changes nothing.
  RecordButtonLogic plain(false, false);
  EXPECT_EQ(plain.clicked(voiceOnly), RecordButtonActions{});
  EXPECT_EQ(plain.icon(voiceOnly), "mic.fill");
}

}  // namespace
}  // namespace kandro::notes
