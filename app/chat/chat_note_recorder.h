// The note recorder of one chat screen: a `notes::MessageRecorder` whose
// finished voice or video note is sent through the chat view model's media
// send path (`insertOutgoingMediaRow`), refused while a call runs, stopping
// the app's one voice player when a recording starts, and writing its lines
// to the activity log.
//
// Thread safety: main thread only, as the view model and the recorder.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "app/media/audio/audio_input.h"
#include "app/notes/message_recorder.h"

namespace kandro::notes {
class NoteServices;
}

namespace kandro::chat {

class ChatViewModel;

struct NoteRecorderSeams {
  // The microphone of each voice note; the system's default input when unset.
  std::function<std::unique_ptr<media::AudioInput>()> makeVoiceInput;
  // The folder of recorded voice notes; the media folder "voice" when empty.
  QString voiceFolder;
  // Seconds on a steady clock; the recorder's own when unset.
  std::function<double()> now;
  // The camera of video notes (not owned); none: only voice notes.
  notes::VideoNoteCapture* video = nullptr;
};

// A recorder sending through `vm`, which it holds weakly: a note sent after
// the view model is gone is dropped. `services` (may be null) gives the
// shared player and chain.
std::unique_ptr<notes::MessageRecorder> makeNoteRecorder(ChatViewModel& vm,
                                                         notes::NoteServices* services,
                                                         NoteRecorderSeams seams = {});

}  // namespace kandro::chat
