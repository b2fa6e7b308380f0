// The Qt sound output on a real sound server, a PulseAudio of the test
// program's own (pulse_test_server.h) whose speaker is recorded through its
// monitor: one-shot sounds asked for as fast as a burst of sent messages asks
// for them, each new one cutting the one before, while the server kills the
// output's streams and its connection, and a sound asked for again while it
// plays is heard to its end. A Qt sound effect kept and played again wedges
// after a few plays (it reads as playing, its stream stays silent): the
// burst then ends in silence. Skipped where PulseAudio is not installed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/media/audio/pulse_test_main.h"
#include "app/media/audio/pulse_test_server.h"
#include "app/sounds/sound_output.h"

namespace kandro::sounds {
namespace {

media::testing::PulseTestServer* server = nullptr;

using media::testing::PulseRecording;
using media::testing::PulseTestServer;
using media::testing::runEventsUntil;

// Hands `command` to the server's own command line (pactl cannot end a
// stream or a client), through a command socket the server opens on the
// first call. False when the server did not take it.
bool serverCommand(const QString& command) {
  static QTemporaryDir dir;
  static const QByteArray socketPath = dir.filePath(QStringLiteral("cli.sock")).toLocal8Bit();
  static const bool opened =
      PulseTestServer::pactl({"load-module", "module-cli-protocol-unix",
                              "socket=" + QString::fromLocal8Bit(socketPath)})
          .has_value();
  if (!opened) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const QByteArray line = command.toUtf8() + '\n';
  const bool sent =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      ::write(fd, line.constData(), static_cast<size_t>(line.size())) == line.size();
  ::close(fd);
  return sent;
}

// The first column of what `pactl list short <kind>` lists, of the lines
// `wanted` accepts.
QStringList listedIndexes(const char* kind, const std::function<bool(const QString&)>& wanted) {
  QStringList indexes;
  const QString list = PulseTestServer::pactl({"list", "short", kind}).value_or("");
  for (const QString& line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (wanted(line)) indexes << line.section(QLatin1Char('\t'), 0, 0);
  }
  return indexes;
}

// Ends every `kind` the server lists and `wanted` accepts with `kill` (the
// command line's kill-sink-input or kill-client), and waits until the server
// no longer lists them.
void killListed(const char* kind, const char* kill,
                const std::function<bool(const QString&)>& wanted) {
  const QStringList indexes = listedIndexes(kind, wanted);
  for (const QString& index : indexes) {
    ASSERT_TRUE(serverCommand(QLatin1String(kill) + QLatin1Char(' ') + index));
  }
  ASSERT_TRUE(runEventsUntil(
      [&] {
        const QStringList left = listedIndexes(kind, wanted);
        return std::none_of(indexes.begin(), indexes.end(),
                            [&](const QString& index) { return left.contains(index); });
      },
      5000))
      << "the server still lists the " << kind << " it was told to end";
}

// Kills every stream the server plays, as a server restart or a moved
// device ends them under the output.
void killPlayingStreams() {
  killListed("sink-inputs", "kill-sink-input", [](const QString&) { return true; });
}

// Ends this program's connections to the server, as a restart of the
// server does.
void killOwnConnections() {
  killListed("clients", "kill-client", [](const QString& line) {
    return line.section(QLatin1Char('\t'), 2) == QCoreApplication::applicationName();
  });
}

// The loudest sample the speaker carried in [from, to) (samples at 48 kHz).
float peakOf(const std::vector<float>& samples, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i) {
    peak = std::max(peak, std::fabs(samples[i]));
  }
  return peak;
}

constexpr size_t kRate = 48000;
constexpr float kHeard = 0.05f;

TEST(QtSoundOutputPulseTest, ABurstOfOneShotSoundsWithStreamsKilledUnderItKeepsPlaying) {
  if (!server->running()) GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  auto output = makeQtSoundOutput();
  const QStringList kinds = {"message_sent", "message_received", "pop"};
  std::unique_ptr<PlayingSound> slot;
  for (int n = 0; n < 600; ++n) {
    // A new one-shot sound cuts the one before, as the app's slot does.
    slot = output->play(kinds[n % 5 == 4 ? 1 : (n % 11 == 10 ? 2 : 0)], 0.8, false);
    ASSERT_NE(slot, nullptr);
    // The main thread runs between sends; now and then a sound is stopped
    // early and the server ends the streams while they play.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (n % 13 == 0) slot.reset();
    if (n % 97 == 0) {
      ASSERT_NO_FATAL_FAILURE(killPlayingStreams());
    }
    if (n % 211 == 100) {
      ASSERT_NO_FATAL_FAILURE(killOwnConnections());
    }
  }
  slot.reset();

  // After all of it sounds reach the speaker again. Qt connects to a server
  // that ended its connection again only seconds later, and what is asked
  // for until then stays silent; so the sound is asked for anew every half
  // second or so, as the next sent messages would, until one is heard.
  PulseRecording recording;
  ASSERT_TRUE(recording.start());
  std::vector<float> heard;
  int polls = 0;
  EXPECT_TRUE(runEventsUntil(
      [&] {
        if (polls++ % 50 == 0) {
          slot = output->play("message_received", 1.0, false);
          EXPECT_NE(slot, nullptr);
        }
        heard = recording.snapshot();
        return peakOf(heard, 0, heard.size()) > kHeard;
      },
      15000))
      << "the speaker carried no sound";
  recording.stop();
}

// The same sound asked for again while it plays starts over and is heard to
// its end: the earlier play's end does not stop the new one.
TEST(QtSoundOutputPulseTest, TheSameSoundPlayedAgainWhilePlayingIsHeardToItsEnd) {
  if (!server->running()) GTEST_SKIP() << "no PulseAudio of the test's own: " << server->failure();
  auto output = makeQtSoundOutput();
  PulseRecording recording;
  ASSERT_TRUE(recording.start());
  // "message_received" lasts 0.45 s.
  std::unique_ptr<PlayingSound> slot = output->play("message_received", 1.0, false);
  ASSERT_NE(slot, nullptr);
  std::vector<float> samples;
  size_t firstHeard = 0;
  ASSERT_TRUE(runEventsUntil(
      [&] {
        samples = recording.snapshot();
        for (size_t i = 0; i < samples.size(); ++i) {
          if (std::fabs(samples[i]) > kHeard) {
            firstHeard = i;
            return true;
          }
        }
        return false;
      },
      5000));
  // Once 0.3 s of it was heard (at most 0.15 s of it are left) it is asked
  // for again; the slot takes the new play and the earlier one ends.
  ASSERT_TRUE(runEventsUntil(
      [&] { return recording.recordedSamples() > firstHeard + 3 * kRate / 10; }, 5000));
  const size_t replayedAt = recording.recordedSamples();
  slot = output->play("message_received", 1.0, false);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(runEventsUntil(
      [&] { return recording.recordedSamples() > replayedAt + 6 * kRate / 10; }, 5000));
  samples = recording.stop();
  EXPECT_GT(peakOf(samples, replayedAt + 28 * kRate / 100, replayedAt + 6 * kRate / 10), kHeard)
      << "the sound played again was cut";
}

}  // namespace
}  // namespace kandro::sounds

int main(int argc, char** argv) {
  return kandro::media::testing::runTestsOnOwnPulse(argc, argv, kandro::sounds::server);
}
