#include "app/media/audio/voice_note_speaker.h"

#include "app/media/audio/qt_audio_output.h"

#ifdef KANDRO_HAVE_LIBPULSE
#include "app/media/audio/pulse_audio_output.h"
#include "app/media/audio/pulse_connection.h"
#endif

namespace kandro::media {

std::unique_ptr<AudioOutput> makeVoiceNoteSpeaker([[maybe_unused]] PulseConnector& pulse) {
#ifdef KANDRO_HAVE_LIBPULSE
  if (std::shared_ptr<PulseConnection> connection = pulse.connection()) {
    return std::make_unique<PulseAudioOutput>(connection, std::string(),
                                              PulseAudioOutput::kVoiceNote);
  }
#endif
  return std::make_unique<QtAudioOutput>();
}

}  // namespace kandro::media
