#include "app/notes/record_button_model.h"

#include <QSettings>

#include "app/platform/app_language.h"
#include "app/platform/stored_settings.h"

namespace kandro::notes {

RecordButtonModel::RecordButtonModel(QObject* parent)
    : QObject(parent),
      logic_(app::stored::read(QSettings(), app::stored::kComposerButtonIsEditor), false) {}

void RecordButtonModel::setRecorder(MessageRecorder* r) {
  if (recorder_ == r) return;
  if (recorder_) disconnect(recorder_, nullptr, this, nullptr);
  recorder_ = r;
  if (r) {
    for (auto signal : {&MessageRecorder::phaseChanged, &MessageRecorder::kindChanged,
                        &MessageRecorder::startingChanged, &MessageRecorder::errorChanged}) {
      connect(r, signal, this, &RecordButtonModel::recorderChanged);
    }
  }
  emit changed();
}

void RecordButtonModel::setHasEditor(bool v) {
  if (hasEditor_ == v) return;
  hasEditor_ = v;
  logic_ = RecordButtonLogic(logic_.storedEditor(), v);
  emit changed();
}

RecorderSnapshot RecordButtonModel::snapshot() const {
  if (!recorder_) return {};
  const RecorderPhase p = recorder_->phase();
  return {p == RecorderPhase::recording || p == RecorderPhase::recordingLocked,
          p == RecorderPhase::recordingLocked, recorder_->isVoice(), recorder_->canRecordVideo()};
}

QString RecordButtonModel::label() const { return app::localizedString(logic_.label(snapshot())); }

void RecordButtonModel::recorderChanged() {
  // The start has returned: a recording that began after the release goes.
  if (awaitingStart_ && recorder_ && !recorder_->starting() &&
      (recorder_->phase() != RecorderPhase::idle || !recorder_->error().isEmpty())) {
    awaitingStart_ = false;
    if (logic_.cancelAfterStart(snapshot())) recorder_->cancel();
  }
  emit changed();
}

void RecordButtonModel::apply(const RecordButtonActions& a) {
  if (a.storeEditor) QSettings().setValue(app::stored::kComposerButtonIsEditor.key, *a.storeEditor);
  if (a.openEditor) emit editorRequested();
  if (recorder_) {
    if (a.toggleKind) recorder_->toggleKind();
    if (a.cancel) recorder_->cancel();
    if (a.lock) recorder_->lock();
    if (a.stop) recorder_->stop();
    if (a.start) {
      awaitingStart_ = true;
      recorder_->start();
    }
  }
  emit changed();
}

void RecordButtonModel::holdBegan() { apply(logic_.holdChanged(snapshot(), std::nullopt)); }

void RecordButtonModel::holdMoved(double dx, double dy) {
  apply(logic_.holdChanged(snapshot(), Translation{dx, dy}));
}

void RecordButtonModel::holdEnded() { apply(logic_.holdEnded(snapshot())); }

void RecordButtonModel::clicked() { apply(logic_.clicked(snapshot())); }

}  // namespace kandro::notes
