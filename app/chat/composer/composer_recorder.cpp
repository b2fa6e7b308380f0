#include "app/chat/composer/composer_recorder.h"

#include "app/chat/chat_note_recorder.h"
#include "app/chat/chat_view_model.h"

namespace kandro::composer {

ComposerRecorder::ComposerRecorder(QObject* parent) : QObject(parent) {}

ComposerRecorder::~ComposerRecorder() {
  if (recorder_) recorder_->cancel();
}

chat::ChatViewModel* ComposerRecorder::chatViewModel() const { return chatViewModel_.data(); }

void ComposerRecorder::setChatViewModel(chat::ChatViewModel* vm) {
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
  chat::ChatViewModel* vm = chatViewModel_.data();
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
