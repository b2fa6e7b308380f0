#include "app/media/audio/call_audio_devices.h"

#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/qt_audio_output.h"

#ifdef KANDRO_HAVE_LIBPULSE
#include "app/media/audio/pulse_audio_input.h"
#include "app/media/audio/pulse_audio_output.h"
#include "app/media/audio/pulse_connection.h"
#endif

namespace kandro::media {

CallAudioDevices makeCallAudioDevices([[maybe_unused]] PulseConnector& pulse) {
#ifdef KANDRO_HAVE_LIBPULSE
  if (std::shared_ptr<PulseConnection> connection = pulse.connection()) {
    return {std::make_unique<PulseAudioInput>(connection),
            std::make_unique<PulseAudioOutput>(connection)};
  }
#endif
  return {std::make_unique<QtAudioInput>(), std::make_unique<QtAudioOutput>()};
}

}  // namespace kandro::media
