// Test-only: a PulseAudio server of the test program's own, and recordings
// of what reaches its speaker. The server's default speaker is a null sink
// ("speaker") whose monitor can be recorded; its default microphone
// ("microphone") is the monitor of a second null sink ("microphone_feed")
// remapped into an ordinary source, so that a WAV played into the feed is
// heard by the microphone at its real pace. The null sinks do not rewind: a
// rewind would replace sound that their monitors have already passed on.
//
// Start the server before anything asks Qt Multimedia for a device (Qt
// connects to the sound server once, on that first use): in main(), after
// the application object. The server ends with the program, not with the
// object: Qt lets go of its connections only in the program's exit handlers,
// without holding its PulseAudio thread's lock, and a server that went first
// has that thread tearing down the same connection at the same moment (the
// program then aborts in libpulse, or damages its heap, now and then).
//
// Thread safety: the main thread only.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/prctl.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kandro::media::testing {

// Runs the event loop until `done` answers true or `timeoutMs` passed;
// answers `done`'s last answer.
inline bool runEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

class PulseTestServer {
 public:
  // Starts the server and points this process's sound clients at it
  // (PULSE_SERVER). `failure()` says why when it did not start.
  PulseTestServer() {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
      failure_ = "pulseaudio, pactl and parec are not all installed";
      return;
    }
    if (!dir_.isValid()) {
      failure_ = "no temporary folder for the sound server";
      return;
    }
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QString runtime = dir_.filePath(QStringLiteral("run"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    socket_ = dir_.filePath(QStringLiteral("pulse.sock"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("PULSE_SERVER"));
    server_.setProcessEnvironment(env);
    server_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {QStringLiteral("-n"),
                        QStringLiteral("--daemonize=no"),
                        QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--system=no"),
                        QStringLiteral("--log-target=stderr")};
    for (const QString& module :
         {QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
          QStringLiteral("module-null-sink sink_name=speaker norewinds=1 "
                         "sink_properties=device.description=Speaker"),
          QStringLiteral("module-null-sink sink_name=microphone_feed norewinds=1"),
          QStringLiteral("module-remap-source source_name=microphone "
                         "master=microphone_feed.monitor "
                         "source_properties=device.description=Microphone")}) {
      args << QStringLiteral("-L") << module;
    }
    // The kernel ends the server when this program's main thread ends, be it
    // after the last exit handler or in a crash.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server_.start(QStringLiteral("pulseaudio"), args);
    if (!server_.waitForStarted(10000)) {
      failure_ = "pulseaudio did not start";
      return;
    }
    qputenv("PULSE_SERVER", ("unix:" + socket_).toUtf8());
    const bool answers = runEventsUntil(
        [&] { return server_.state() != QProcess::Running || pactl({"info"}).has_value(); }, 20000);
    if (server_.state() != QProcess::Running || !answers) {
      failure_ = "pulseaudio did not answer: " + server_.readAll().toStdString();
      return;
    }
    pactl({"set-default-sink", "speaker"});
    pactl({"set-default-source", "microphone"});
    running_ = true;
  }

  // Leaves the server running until the program ends; its folder goes now.
  ~PulseTestServer() = default;

  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  bool running() const { return running_; }
  const std::string& failure() const { return failure_; }

  // Runs pactl against the server; its output, or nothing when it failed.
  static std::optional<QString> pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  }

 private:
  QTemporaryDir dir_;
  QString socket_;
  // Never deleted: destroying a QProcess ends its process.
  QProcess& server_ = *new QProcess;
  bool running_ = false;
  std::string failure_;
};

// A recording of a source of the server ("speaker.monitor": what the
// speaker plays) as 48 kHz mono float samples, from the moment `start`
// answers true until `stop`.
class PulseRecording {
 public:
  bool start(const QString& device = QStringLiteral("speaker.monitor")) {
    const qsizetype before = sourceOutputs();
    proc_.start(QStringLiteral("parec"),
                {QStringLiteral("--device=") + device, QStringLiteral("--raw"),
                 QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                 QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
    if (!proc_.waitForStarted(10000)) return false;
    QObject::connect(&proc_, &QProcess::readyReadStandardOutput,
                     [this] { bytes_.append(proc_.readAllStandardOutput()); });
    // It records once the server lists it.
    runEventsUntil([&] { return proc_.state() != QProcess::Running || sourceOutputs() > before; },
                   10000);
    return proc_.state() == QProcess::Running && sourceOutputs() > before;
  }

  // Ends the recording; the samples recorded.
  std::vector<float> stop() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.terminate();
      proc_.waitForFinished(5000);
    }
    bytes_.append(proc_.readAllStandardOutput());
    std::vector<float> samples(static_cast<size_t>(bytes_.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes_.constData(), samples.size() * sizeof(float));
    return samples;
  }

  // Samples recorded so far.
  size_t recordedSamples() const { return static_cast<size_t>(bytes_.size()) / sizeof(float); }
  // A copy of the samples recorded so far; the recording goes on.
  std::vector<float> snapshot() const {
    std::vector<float> samples(recordedSamples());
    if (!samples.empty()) {
      std::memcpy(samples.data(), bytes_.constData(), samples.size() * sizeof(float));
    }
    return samples;
  }

 private:
  static qsizetype sourceOutputs() {
    const QString list =
        PulseTestServer::pactl({"list", "short", "source-outputs"}).value_or(QString());
    return list.isEmpty() ? 0 : list.count(QLatin1Char('\n')) + 1;
  }

  QProcess proc_;
  QByteArray bytes_;
};

}  // namespace kandro::media::testing
