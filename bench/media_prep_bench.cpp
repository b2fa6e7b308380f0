// Picture thumbnails of 100 photos of 4000 x 3000: the bounded decode to at
// most 720 pixels plus the embedded Base64 thumbnail, as media preparation
// makes them, against plain full decoding with QImage and a smooth scaled()
// to the same bound, measured in the same run. Reported in CPU milliseconds
// per 100 photos and as a ratio to the plain road ("x_plain_load").
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include "app/media/prep/image_helpers.h"
#include "app/media/prep/media_preparation.h"

namespace kandro::media {
namespace {

namespace fs = std::filesystem;
constexpr int kPhotos = 100;
constexpr int kBound = 720;

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// 100 JPEG files of a 4000 x 3000 picture with gradients and shapes, so that
// it compresses like a photo rather than like a flat colour.
struct Photos {
  fs::path dir;
  std::vector<QString> paths;

  Photos() {
    static int argc = 1;
    static char name[] = "media_prep_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(20, 80, 160));
    g.setColorAt(1, QColor(230, 190, 90));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 400; ++i) {
      p.setBrush(QColor::fromHsv((i * 37) % 360, 180, 200));
      p.drawEllipse((i * 997) % 4000, (i * 613) % 3000, 40 + i % 300, 30 + i % 200);
    }
    p.end();
    const QString first = QString::fromStdString((dir / "photo-0.jpg").string());
    image.save(first, "jpeg", 90);
    paths.push_back(first);
    for (int i = 1; i < kPhotos; ++i) {
      const QString path =
          QString::fromStdString((dir / ("photo-" + std::to_string(i) + ".jpg")).string());
      QFile::copy(first, path);
      paths.push_back(path);
    }
  }
  ~Photos() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Photos& photos() {
  static Photos f;
  return f;
}

bool plainThumbnails() {
  for (const QString& path : photos().paths) {
    QImage full(path);
    if (full.isNull()) return false;
    QImage small = full.scaled(kBound, kBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    benchmark::DoNotOptimize(small.constBits());
  }
  return true;
}

bool preparedThumbnails() {
  for (const QString& path : photos().paths) {
    auto small = downscaledImage(path, kBound);
    if (!small) return false;
    auto thumb = thumbnailBase64(*small);
    if (!thumb) return false;
    benchmark::DoNotOptimize(thumb->data());
  }
  return true;
}

double baselineMs() {
  static const double ms = [] {
    plainThumbnails();  // warm the page cache
    constexpr int kReps = 3;
    const double start = cpuMs();
    for (int i = 0; i < kReps; ++i) plainThumbnails();
    return (cpuMs() - start) / kReps;
  }();
  return ms;
}

void report(benchmark::State& state, double startMs) {
  const double perIteration = (cpuMs() - startMs) / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = perIteration;
  state.counters["plain_load_ms"] = baselineMs();
  state.counters["x_plain_load"] = perIteration / baselineMs();
}

void BM_PlainLoadAndScale100(benchmark::State& state) {
  photos();
  const double start = cpuMs();
  for (auto _ : state) {
    if (!plainThumbnails()) state.SkipWithError("a photo did not load");
  }
  report(state, start);
}
BENCHMARK(BM_PlainLoadAndScale100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreparedThumbnails100(benchmark::State& state) {
  photos();
  const double start = cpuMs();
  for (auto _ : state) {
    if (!preparedThumbnails()) state.SkipWithError("a thumbnail was not made");
  }
  report(state, start);
}
BENCHMARK(BM_PreparedThumbnails100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kandro::media
