// The note rules the screens compute with, known to QML as the singleton
// `NoteRules`.
//
// Thread safety: stateless; any thread.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/notes/message_recorder.h"
#include "app/notes/video_note_rules.h"

namespace kandro::notes {

class NoteRulesQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NoteRules)
  QML_SINGLETON

 public:
  explicit NoteRulesQml(QObject* parent = nullptr) : QObject(parent) {}
  // The enlarged note's side in a container of `width` by `height`.
  Q_INVOKABLE double focusSide(double width, double height) const {
    return notes::focusSide(width, height);
  }
  Q_INVOKABLE double focusCornerRadius(double side) const { return notes::focusCornerRadius(side); }
  // The share of the way between bubble and enlarged square covered
  // `seconds` into the move, and how long the move lasts.
  Q_INVOKABLE double focusSpring(double seconds) const { return notes::focusSpring(seconds); }
  Q_INVOKABLE double focusSpringSeconds() const { return kFocusSpringSeconds; }
  // The red recording ring's share: elapsed over the video notes' limit.
  Q_INVOKABLE double recordingRing(double elapsed) const {
    return ringShare(elapsed, MessageRecorder::kVideoLimitSeconds);
  }
};

}  // namespace kandro::notes
