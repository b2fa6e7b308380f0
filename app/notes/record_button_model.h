// RecordButtonModel: the record button's logic (record_button_logic.h) bound
// to the composer's MessageRecorder and the stored editor mode
// ("composerButtonIsEditor"). The QML button reports the pointer: a hold
// that began, its moves, its end, and clicks.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/notes/message_recorder.h"
#include "app/notes/record_button_logic.h"

namespace kandro::notes {

class RecordButtonModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      kandro::notes::MessageRecorder* recorder READ recorder WRITE setRecorder NOTIFY changed)
  Q_PROPERTY(bool hasEditor READ hasEditor WRITE setHasEditor NOTIFY changed)
  Q_PROPERTY(bool recording READ recording NOTIFY changed)
  Q_PROPERTY(bool locked READ locked NOTIFY changed)
  Q_PROPERTY(QString icon READ icon NOTIFY changed)
  Q_PROPERTY(QString label READ label NOTIFY changed)
  Q_PROPERTY(double offsetX READ offsetX NOTIFY changed)
  Q_PROPERTY(double offsetY READ offsetY NOTIFY changed)

 public:
  explicit RecordButtonModel(QObject* parent = nullptr);

  MessageRecorder* recorder() const { return recorder_; }
  void setRecorder(MessageRecorder* r);
  bool hasEditor() const { return hasEditor_; }
  void setHasEditor(bool v);
  bool recording() const { return snapshot().recording; }
  bool locked() const { return snapshot().locked; }
  QString icon() const { return logic_.icon(snapshot()); }
  QString label() const;
  double offsetX() const { return logic_.displacement(snapshot()).width; }
  double offsetY() const { return logic_.displacement(snapshot()).height; }

  Q_INVOKABLE static bool becomesHold(double heldSeconds, double movedPoints) {
    return pressBecomesHold(heldSeconds, movedPoints);
  }
  // The hold began (no drag yet) or moved by (dx, dy) since it began.
  Q_INVOKABLE void holdBegan();
  Q_INVOKABLE void holdMoved(double dx, double dy);
  Q_INVOKABLE void holdEnded();
  Q_INVOKABLE void clicked();

 signals:
  void changed();
  void editorRequested();

 private:
  RecorderSnapshot snapshot() const;
  void apply(const RecordButtonActions& a);
  void recorderChanged();

  QPointer<MessageRecorder> recorder_;
  bool hasEditor_ = false;
  RecordButtonLogic logic_;
  bool awaitingStart_ = false;
};

}  // namespace kandro::notes
