// The composer's hold-to-record button as plain state: a press held 0.25 s
// within 10 points starts a recording; while it is held, sliding more than
// 80 points left cancels and more than 80 points up locks; releasing an
// unlocked recording stops it. A click cycles the button's mode: voice note,
// video note, editor (only where the screen offers an editor), voice note.
//
// The logic answers what the composer must do; the QML button feeds it the
// pointer's events and the recorder's phase.
//
// Thread safety: a value used on the main thread.
#pragma once

#include <optional>

#include <QString>

namespace kandro::notes {

inline constexpr double kHoldSeconds = 0.25;
inline constexpr double kHoldSlopPoints = 10;
inline constexpr double kSlidePoints = 80;

// Whether a press becomes a hold: kept down at least 0.25 s while moving no
// more than 10 points.
bool pressBecomesHold(double heldSeconds, double movedPoints);

struct RecorderSnapshot {
  bool recording = false;
  bool locked = false;
  bool voice = true;  // the recorder's kind
  // The recorder can record video notes; without them a click only moves
  // between voice note and editor.
  bool videoAvailable = true;
};

struct RecordButtonActions {
  bool start = false;
  bool stop = false;
  bool cancel = false;
  bool lock = false;
  bool toggleKind = false;
  bool openEditor = false;
  std::optional<bool> storeEditor;  // the new editor mode to keep
  friend bool operator==(const RecordButtonActions&, const RecordButtonActions&) = default;
};

struct Translation {
  double width = 0;
  double height = 0;
  friend bool operator==(const Translation&, const Translation&) = default;
};

class RecordButtonLogic {
 public:
  RecordButtonLogic(bool storedEditor, bool hasEditor)
      : storedEditor_(storedEditor), hasEditor_(hasEditor) {}

  bool editorMode(const RecorderSnapshot& r) const {
    return storedEditor_ && !r.recording && hasEditor_;
  }
  bool storedEditor() const { return storedEditor_; }
  bool holding() const { return holding_; }
  Translation drag() const { return drag_; }
  // The button's offset while recording: left and up only.
  Translation displacement(const RecorderSnapshot& r) const;
  // "square.and.pencil", "mic.fill" or "video.fill".
  QString icon(const RecorderSnapshot& r) const;
  // The accessibility label (a localisation key).
  const char* label(const RecorderSnapshot& r) const;

  // Every change of a hold after the long press succeeded; `translation` is
  // the drag since it began, when the drag has begun.
  RecordButtonActions holdChanged(const RecorderSnapshot& r,
                                  std::optional<Translation> translation);
  RecordButtonActions holdEnded(const RecorderSnapshot& r);
  RecordButtonActions clicked(const RecorderSnapshot& r);
  // The recorder's start has returned: true when the hold ended meanwhile
  // and the recording that began must be cancelled.
  bool cancelAfterStart(const RecorderSnapshot& r) const;

 private:
  bool storedEditor_;
  bool hasEditor_;
  bool holding_ = false;
  bool startedByHold_ = false;
  bool cancelled_ = false;
  Translation drag_;
};

}  // namespace kandro::notes
