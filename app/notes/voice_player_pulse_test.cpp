// The voice player on a real sound server, a PulseAudio of the test
// program's own (pulse_test_server.h) whose default speaker is a null sink
// recorded through its monitor, through the speaker the app gives voice
// notes (voice_note_speaker.h): a received note plays whole at its real
// pace, its position follows it to the end, and the monitor carries it
// without a break. Skipped where PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include "app/client/app_notifications.h"
#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/pulse_connection.h"
#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/media/audio/voice_note_speaker.h"
#include "app/notes/notes_test_support.h"
#include "app/notes/voice_cache.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {
namespace {

media::testing::PulseTestServer* server = nullptr;

TEST(VoicePlayerPulseTest, AReceivedNotePlaysWholeThroughTheSpeakerWithItsPosition) {
  if (!server->running()) GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const media::testing::Wav speech =
      media::testing::readWav(media::testing::fixture("speech_48k_mono.wav"));
  ASSERT_EQ(speech.format, (media::AudioFormat{48000, 1}));
  const QString path = dir.filePath(QStringLiteral("note.ogg"));
  ASSERT_TRUE(testing::recordNote(path.toStdString(), speech.samples));

  media::testing::PulseRecording speaker;
  ASSERT_TRUE(speaker.start());
  media::PulseConnector pulse;
  std::unique_ptr<media::AudioOutput> output = media::makeVoiceNoteSpeaker(pulse);
  app::AppNotifications bus;
  VoicePlayer player(
      {output.get(), [] { return true; }, dir.filePath(QStringLiteral("voice")), &bus});
  double furthest = 0;
  QObject::connect(&player, &VoicePlayer::positionChanged,
                   [&] { furthest = std::max(furthest, player.position()); });
  QSignalSpy finished(&bus, &app::AppNotifications::mediaFinished);
  player.toggle(QStringLiteral("note"), path);
  const double seconds = static_cast<double>(speech.samples.size()) / 48000;
  const bool ended = media::testing::runEventsUntil([&] { return !finished.isEmpty(); },
                                                    static_cast<int>(seconds * 1000) + 10000);
  // What the speaker still holds reaches the monitor within its latency.
  const size_t heardBy = speaker.recordedSamples() + 24000;
  media::testing::runEventsUntil([&] { return speaker.recordedSamples() >= heardBy; }, 5000);
  const std::vector<float> heard = speaker.stop();

  EXPECT_TRUE(ended) << "the note did not play to its end; position " << player.position()
                     << " s of " << player.duration() << " s";
  EXPECT_NEAR(player.duration(), seconds, 0.05);
  // The position steps every 50 ms up to the end of the note.
  EXPECT_GT(furthest, player.duration() - 0.2);
  EXPECT_FALSE(player.isPlaying());
  // 1.00 for the note heard whole; every twentieth piece lost gives 0.947, silence 0.
  EXPECT_GT(media::testing::envelopeSimilarity(heard, speech.samples, 48000, 3.0), 0.95)
      << "the speaker's monitor does not carry the note";
}

}  // namespace
}  // namespace kandro::notes

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::notes::server);
}
