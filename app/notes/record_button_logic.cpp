#include "app/notes/record_button_logic.h"

#include <algorithm>

namespace kandro::notes {

bool pressBecomesHold(double heldSeconds, double movedPoints) {
  return heldSeconds >= kHoldSeconds && movedPoints <= kHoldSlopPoints;
}

Translation RecordButtonLogic::displacement(const RecorderSnapshot& r) const {
  if (!r.recording) return {};
  return {std::min(drag_.width, 0.0), std::min(drag_.height, 0.0)};
}

QString RecordButtonLogic::icon(const RecorderSnapshot& r) const {
  if (editorMode(r)) return QStringLiteral("square.and.pencil");
  return r.voice ? QStringLiteral("mic.fill") : QStringLiteral("video.fill");
}

const char* RecordButtonLogic::label(const RecorderSnapshot& r) const {
  if (editorMode(r)) return "Write in the editor";
  return r.voice ? "Record voice message" : "Record video message";
}

RecordButtonActions RecordButtonLogic::holdChanged(const RecorderSnapshot& r,
                                                   std::optional<Translation> translation) {
  RecordButtonActions out;
  if (!holding_) {
    holding_ = true;
    startedByHold_ = true;
    cancelled_ = false;
    if (editorMode(r)) {
      out.openEditor = true;
      return out;
    }
    out.start = true;
  }
  if (!translation || !r.recording || r.locked) return out;
  drag_ = *translation;
  // Left is tested first: a slide past both thresholds cancels.
  if (translation->width < -kSlidePoints) {
    cancelled_ = true;
    drag_ = {};
    out.cancel = true;
  } else if (translation->height < -kSlidePoints) {
    drag_ = {};
    out.lock = true;
  }
  return out;
}

RecordButtonActions RecordButtonLogic::holdEnded(const RecorderSnapshot& r) {
  holding_ = false;
  drag_ = {};
  RecordButtonActions out;
  if (!cancelled_ && r.recording && !r.locked) out.stop = true;
  return out;
}

RecordButtonActions RecordButtonLogic::clicked(const RecorderSnapshot& r) {
  RecordButtonActions out;
  if (startedByHold_) {
    startedByHold_ = false;
    return out;
  }
  if (editorMode(r)) {
    storedEditor_ = false;
    out.storeEditor = false;
    out.toggleKind = !r.voice;
  } else if (!r.videoAvailable) {
    if (hasEditor_) {
      storedEditor_ = true;
      out.storeEditor = true;
    }
  } else if (r.voice) {
    out.toggleKind = true;
  } else if (hasEditor_) {
    storedEditor_ = true;
    out.storeEditor = true;
  } else {
    out.toggleKind = true;
  }
  return out;
}

bool RecordButtonLogic::cancelAfterStart(const RecorderSnapshot& r) const {
  return !holding_ && r.recording && !r.locked;
}

}  // namespace kandro::notes
