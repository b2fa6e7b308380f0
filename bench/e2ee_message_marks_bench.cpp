// What one save of the encryption message marks costs when they are full:
// 5000 suspect ids and 100 waiting messages of 4 KiB each. Every change
// rewrites the whole file atomically, so this is the price of each suspect
// message that arrives.
//
// BM_SaveFullMarks: one change (a new suspect id, which also pushes out the
// oldest) in milliseconds, against one QSaveFile write of the same bytes in
// the same folder ("x_qsavefile"): what the encoding and the lock add to the
// atomic write itself.
#include <benchmark/benchmark.h>

#include <chrono>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "app/client/e2ee_message_marks.h"

namespace kandro::app {
namespace {

constexpr int kRounds = 20;

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_SaveFullMarks(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/" + E2EEMessageMarks::kFileName;
  E2EEMessageMarks marks(path);
  for (int i = 0; i < 100; ++i) {
    QByteArray payload(4096, '\0');
    for (int j = 0; j < payload.size(); ++j)
      payload[j] = static_cast<char>((i * 31 + j * 7) & 0xff);
    marks.recordWaiting(QString("waiting-%1").arg(i), i % 2 == 0, payload);
  }
  for (int i = 0; i < 5000; ++i) marks.markSuspect(QString("suspect-%1").arg(i, 8, 10, QChar('0')));
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray bytes = f.readAll();
  const QString plainPath = dir.path() + "/plain.json";

  int next = 5000;
  double marksMs = 0;
  double plainMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
      marks.markSuspect(QString("suspect-%1").arg(next++, 8, 10, QChar('0')));
    }
    marksMs += msSince(start) / kRounds;

    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r) {
      QSaveFile plain(plainPath);
      plain.open(QIODevice::WriteOnly);
      plain.write(bytes);
      benchmark::DoNotOptimize(plain.commit());
    }
    plainMs += msSince(start) / kRounds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["marks_ms"] = marksMs / n;
  state.counters["qsavefile_ms"] = plainMs / n;
  state.counters["x_qsavefile"] = marksMs / plainMs;
  state.counters["file_kib"] = static_cast<double>(bytes.size()) / 1024.0;
}
BENCHMARK(BM_SaveFullMarks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kandro::app
