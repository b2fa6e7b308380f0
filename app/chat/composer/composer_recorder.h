// ComposerRecorder: the note recorder of the chat screen that holds it,
// made for QML. Given the app's chat view model (and, for playing the
// preview and pausing the shared player, the note services), it makes one
// `MessageRecorder` that sends through the view model; the recorder lives as
// long as this object, or until another view model is given. Where the
// machine lists a camera, the recorder records video notes with it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/notes/message_recorder.h"
#include "app/notes/note_services.h"
#include "app/notes/video_note_camera.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::composer {

class ComposerRecorder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY chatViewModelChanged)
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes WRITE setNotes NOTIFY notesChanged)
  // Null until a chat view model is given.
  Q_PROPERTY(kandro::notes::MessageRecorder* recorder READ recorder NOTIFY recorderChanged)

 public:
  explicit ComposerRecorder(QObject* parent = nullptr);
  ~ComposerRecorder() override;

  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  notes::NoteServices* notes() const { return notes_; }
  void setNotes(notes::NoteServices* services);
  notes::MessageRecorder* recorder() const { return recorder_.get(); }

 signals:
  void chatViewModelChanged();
  void notesChanged();
  void recorderChanged();

 private:
  void rebuild();

  QPointer<chat::ChatViewModel> chatViewModel_;
  QPointer<notes::NoteServices> notes_;
  // Opened with the first recorder; outlives every recorder.
  std::unique_ptr<notes::VideoNoteCamera> camera_;
  bool cameraLooked_ = false;
  std::unique_ptr<notes::MessageRecorder> recorder_;
};

}  // namespace kandro::composer
