#include "app/chat/chat_note_recorder.h"

#include <QPointer>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/media/audio/qt_audio_input.h"
#include "app/notes/note_services.h"

namespace kandro::chat {

std::unique_ptr<notes::MessageRecorder> makeNoteRecorder(ChatViewModel& vm,
                                                         notes::NoteServices* services,
                                                         NoteRecorderSeams seams) {
  notes::MessageRecorder::Deps deps;
  deps.makeVoiceInput = seams.makeVoiceInput ? std::move(seams.makeVoiceInput) : [] {
    return std::unique_ptr<media::AudioInput>(std::make_unique<media::QtAudioInput>());
  };
  const QPointer<ChatViewModel> weakVM(&vm);
  deps.callIsIdle = [weakVM] { return !weakVM || !weakVM->callIsOngoing(); };
  if (services) {
    deps.player = services->player();
    deps.chain = services->chain();
  }
  deps.insertOutgoingMediaRow = [weakVM](const media::PreparedMedia& prepared,
                                         const QString& peer) {
    if (weakVM && !peer.isEmpty()) weakVM->files().insertOutgoingMediaRow(prepared, peer);
  };
  if (seams.now) deps.now = std::move(seams.now);
  deps.voiceFolder = seams.voiceFolder;
  deps.video = seams.video;
  auto recorder = std::make_unique<notes::MessageRecorder>(std::move(deps));
  recorder->log = [](const QString& line) { logActivity(line); };
  return recorder;
}

}  // namespace kandro::chat
