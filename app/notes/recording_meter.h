// RecordingMeter: what the recording strip shows of a running recording:
// the running time and the microphone's live level with the newest 36
// levels for the bars. The recorder sets the time on each timer step and
// hands over each level on the main thread.
//
// Thread safety: a main-thread object.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

namespace kandro::notes {

class RecordingMeter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the message recorder")
  Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
  Q_PROPERTY(float level READ level NOTIFY levelChanged)
  Q_PROPERTY(QList<float> liveLevels READ liveLevels NOTIFY levelChanged)
  Q_PROPERTY(double liveDotOpacity READ liveDotOpacity NOTIFY levelChanged)

 public:
  static constexpr int kLiveLevelCount = 36;

  using QObject::QObject;

  double elapsed() const { return elapsed_; }
  QString elapsedText() const;
  float level() const { return level_; }
  QList<float> liveLevels() const { return liveLevels_; }
  double liveDotOpacity() const;

  // Sets the running time (and tells it, changed or not).
  void setElapsed(double seconds);
  // Takes one live level; the oldest beyond 36 drop off.
  void receiveLevel(float level);
  // A new recording's bars start empty.
  void clearLevels();

 signals:
  void elapsedChanged();
  void levelChanged();

 private:
  double elapsed_ = 0;
  float level_ = 0;
  QList<float> liveLevels_;
};

}  // namespace kandro::notes
