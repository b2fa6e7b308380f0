#include "app/notes/recording_meter.h"

#include "app/notes/recording_strip_rules.h"

namespace kandro::notes {

QString RecordingMeter::elapsedText() const { return noteTime(elapsed_); }

double RecordingMeter::liveDotOpacity() const { return notes::liveDotOpacity(level_); }

void RecordingMeter::setElapsed(double seconds) {
  elapsed_ = seconds;
  emit elapsedChanged();
}

void RecordingMeter::receiveLevel(float level) {
  level_ = level;
  liveLevels_.append(level);
  while (liveLevels_.size() > kLiveLevelCount) liveLevels_.removeFirst();
  emit levelChanged();
}

void RecordingMeter::clearLevels() {
  liveLevels_.clear();
  emit levelChanged();
}

}  // namespace kandro::notes
