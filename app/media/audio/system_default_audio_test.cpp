// The system's default microphone and speaker on a PulseAudio of the test
// program's own (pulse_test_server.h) with a second microphone and a second
// speaker, each made the server's default: a user who never picked a device
// records from the default source and hears the default sink, not the first
// ones listed. Skipped where PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMediaDevices>

#include <array>

#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/media/audio/qt_audio_input.h"
#include "app/media/audio/system_default_audio.h"

namespace kandro::media {
namespace {

using testing::PulseTestServer;

PulseTestServer* server = nullptr;

// The name of the source that the server's one client recording records
// from (the remapped sources' own recordings belong to no client), or empty.
QString recordedSource() {
  const QString outputs =
      PulseTestServer::pactl({"list", "short", "source-outputs"}).value_or(QString());
  QStringList sourceIds;
  for (const QString& line : outputs.split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() >= 3 && fields[2] != QLatin1String("-")) sourceIds << fields[1];
  }
  if (sourceIds.size() != 1) return {};
  const QString sources = PulseTestServer::pactl({"list", "short", "sources"}).value_or(QString());
  for (const QString& line : sources.split(QLatin1Char('\n'))) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() >= 2 && fields[0] == sourceIds[0]) return fields[1];
  }
  return {};
}

TEST(SystemDefaultAudio, TheMicrophoneIsTheSoundServersDefaultSource) {
  SKIP_WITHOUT_SOUND_SERVER();
  // "microphone" is listed first; "headset" was made the default at start.
  ASSERT_EQ(PulseTestServer::pactl({"get-default-source"}), QString("headset"));
  for (const char* chosen : {"headset", "microphone", "headset"}) {
    SCOPED_TRACE(chosen);
    ASSERT_TRUE(PulseTestServer::pactl({"set-default-source", chosen}));
    EXPECT_EQ(pulseDefaultSourceName(), QByteArray(chosen));
    EXPECT_EQ(systemDefaultAudioInput().id(), QByteArray(chosen));

    // The microphone of a call or a voice note records from it.
    QtAudioInput input;
    int blocks = 0;
    input.installTap(960, [&blocks](const AudioBufferView&) { ++blocks; });
    ASSERT_EQ(input.startError(), std::nullopt);
    ASSERT_TRUE(testing::runEventsUntil([&] { return blocks > 0; }, 10000));
    EXPECT_EQ(recordedSource(), QString(chosen));
    input.removeTap();
    testing::runEventsUntil([] { return recordedSource().isEmpty(); }, 10000);
  }
}

TEST(SystemDefaultAudio, TheSpeakerIsTheSoundServersDefaultSink) {
  SKIP_WITHOUT_SOUND_SERVER();
  ASSERT_EQ(PulseTestServer::pactl({"get-default-sink"}), QString("phones"));
  EXPECT_EQ(QMediaDevices::defaultAudioOutput().id(), QByteArray("phones"));
}

}  // namespace
}  // namespace kandro::media

int main(int argc, char** argv) {
  // The second microphone and speaker come after the first ones, and are the
  // server's defaults.
  using kandro::media::testing::PulseTestServer;
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::media::server, [] {
    PulseTestServer::pactl(
        {"load-module", "module-null-sink", "sink_name=headset_feed", "norewinds=1"});
    PulseTestServer::pactl({"load-module", "module-remap-source", "source_name=headset",
                            "master=headset_feed.monitor",
                            "source_properties=device.description=Headset"});
    PulseTestServer::pactl({"load-module", "module-null-sink", "sink_name=phones", "norewinds=1",
                            "sink_properties=device.description=Phones"});
    PulseTestServer::pactl({"set-default-source", "headset"});
    PulseTestServer::pactl({"set-default-sink", "phones"});
  });
}
