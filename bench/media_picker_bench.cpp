// What the media picker's lists cost against the plainest way of doing the
// same job, measured in the same run:
// - BM_ListAndFilterSavedGIFs: the GIF list of 500 saved GIFs (sorted newest
//   first, each picture once by content identity, the identity cache warm),
//   then filtered by a search, against a plain QDir listing of the folder
//   filtered by file name ("x_qdir").
// - BM_EmojiSearch: the catalogue's word-start search with folded terms
//   against a naive case-insensitive substring scan over the raw word files
//   ("x_naive").
//
// The sides are timed in turn, round after round, and each keeps its fastest
// round, so that a burst of load on a shared machine slows one round of one
// side rather than the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/library/emoji_catalogue.h"
#include "app/media/library/media_library.h"
#include "app/platform/private_home.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/ms_per_call.h"

namespace kandro::library {
namespace {

constexpr int kGIFs = 500;
constexpr int kRounds = 5;
const QString kQuery = QStringLiteral("cat");

void fillSavedGIFs() {
  const QString folder = savedGIFFolder();
  if (QDir(folder).entryList(QDir::Files).size() >= kGIFs) return;
  const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
  for (int i = 0; i < kGIFs; ++i) {
    // Distinct contents of a small GIF's size; a tenth named like cats.
    QByteArray bytes("GIF89a");
    bytes += QByteArray(16 * 1024, static_cast<char>(i % 251)) + QByteArray::number(i);
    const QString name =
        (i % 10 == 0 ? QStringLiteral("cat_%1.gif") : QStringLiteral("clip_%1.gif")).arg(i);
    QFile f(folder + "/" + name);
    if (!f.open(QIODevice::WriteOnly)) continue;
    f.write(bytes);
    f.flush();
    f.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime);
  }
}

QStringList plainListing() {
  QStringList out;
  for (const QFileInfo& info : QDir(savedGIFFolder()).entryInfoList(QDir::Files)) {
    if (info.completeBaseName().toLower().contains(kQuery)) out.push_back(info.filePath());
  }
  return out;
}

void BM_ListAndFilterSavedGIFs(benchmark::State& state) {
  fillSavedGIFs();
  double libraryMs = 0, plainMs = 0;
  for (auto _ : state) {
    savedGIFs();  // hashes every file once: the cache is warm from here on
    libraryMs = plainMs = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
      plainMs = std::min(plainMs,
                         bench::msPerCall([] { benchmark::DoNotOptimize(plainListing()); }, 150));
      libraryMs = std::min(
          libraryMs, bench::msPerCall(
                         [] { benchmark::DoNotOptimize(filterMedia(savedGIFs(), kQuery)); }, 150));
    }
  }
  state.counters["ms_qdir"] = plainMs;
  state.counters["ms_library"] = libraryMs;
  state.counters["x_qdir"] = libraryMs / plainMs;
}
BENCHMARK(BM_ListAndFilterSavedGIFs)->Iterations(1)->Unit(benchmark::kMillisecond);

// The word files as they are stored, for the naive scan.
QHash<QString, QString> rawWords() {
  QHash<QString, QString> words;
  QFile f(QStringLiteral(":/kandro/emoji/words-en.json"));
  if (!f.open(QIODevice::ReadOnly)) return words;
  const QJsonObject object = QJsonDocument::fromJson(f.readAll()).object();
  for (auto it = object.begin(); it != object.end(); ++it)
    words.insert(it.key(), it.value().toString());
  return words;
}

void BM_EmojiSearch(benchmark::State& state) {
  const QStringList& all = EmojiCatalog::all();
  EmojiCatalog::search(kQuery);  // builds the word index
  const QHash<QString, QString> raw = rawWords();
  const QString query = QStringLiteral("Heart");
  const auto naive = [&] {
    QStringList out;
    for (const QString& e : all) {
      if (raw.value(e).contains(query, Qt::CaseInsensitive)) out.push_back(e);
    }
    return out;
  };
  double catalogueMs = 0, naiveMs = 0;
  for (auto _ : state) {
    catalogueMs = naiveMs = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
      naiveMs =
          std::min(naiveMs, bench::msPerCall([&] { benchmark::DoNotOptimize(naive()); }, 150));
      catalogueMs = std::min(
          catalogueMs,
          bench::msPerCall([&] { benchmark::DoNotOptimize(EmojiCatalog::search(query)); }, 150));
    }
  }
  state.counters["emoji"] = static_cast<double>(all.size());
  state.counters["ms_naive"] = naiveMs;
  state.counters["ms_catalogue"] = catalogueMs;
  state.counters["x_naive"] = catalogueMs / naiveMs;
}
BENCHMARK(BM_EmojiSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::library

int main(int argc, char** argv) { return kandro::bench::runGuiBenchmarks(argc, argv); }
