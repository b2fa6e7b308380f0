#include "app/chat/composer/composer_recorder.h"

#include "app/chat/chat_note_recorder.h"
#include "app/chat/chat_view_model.h"

namespace kandro::composer {

ComposerRecorder::ComposerRecorder(QObject* parent) : QObject(parent) {}

ComposerRecorder::~ComposerRecorder() {
  if (recorder_) recorder_->cancel();
}

void ComposerRecorder::setChatViewModel(QObject* vm) {
  if (vm == chatViewModel_) return;
  chatViewModel_ = vm;
  emit chatViewModelChanged();
  rebuild();
}

void ComposerRecorder::setNotes(notes::NoteServices* services) {
  if (services == notes_) return;
  notes_ = services;
  emit notesChanged();
  rebuild();
}

void ComposerRecorder::rebuild() {
  // A recording under way is cancelled with its recorder, files included.
  if (recorder_) recorder_->cancel();
  auto* vm = qobject_cast<chat::ChatViewModel*>(chatViewModel_.data());
  recorder_.reset();
  if (vm && !cameraLooked_) {
    cameraLooked_ = true;
    camera_ = notes::VideoNoteCamera::open();
  }
  chat::NoteRecorderSeams seams;
  seams.video = camera_ ? camera_->capture() : nullptr;
  recorder_ = vm ? chat::makeNoteRecorder(*vm, notes_.data(), std::move(seams)) : nullptr;
  emit recorderChanged();
}

}  // namespace kandro::composer
