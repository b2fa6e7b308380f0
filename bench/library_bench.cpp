// Animated avatars: building the frame sheet of a 60-frame 300-pixel GIF
// against decoding its 60 frames with QMovie, and one displayed frame of 50
// animated avatars played from sheets (a window moved over a ready grid)
// against 50 QMovie players (what an AnimatedImage does: decode the next
// frame of each). Same run; the ratios are read from the two pairs of times.
// The bytes of one sheet file and of its grid in memory are counters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QMovie>
#include <QPainter>

#include "app/library/avatar_sheet.h"
#include "app/media/prep/gif_reencoding.h"

namespace kandro::library {
namespace {

constexpr int kFrames = 60;
constexpr int kSide = 300;
constexpr int kAvatars = 50;

// A 300-pixel GIF of 60 frames: a gradient with a moving disc.
const QByteArray& gif() {
  static int argc = 1;
  static char name[] = "library_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  static const QByteArray bytes = [] {
    std::vector<media::GifFrame> frames;
    for (int i = 0; i < kFrames; ++i) {
      QImage image(kSide, kSide, QImage::Format_ARGB32);
      QPainter p(&image);
      QLinearGradient g(0, 0, kSide, kSide);
      g.setColorAt(0, QColor(20, 80, 160));
      g.setColorAt(1, QColor(230, 190, 90));
      p.fillRect(image.rect(), g);
      p.setBrush(QColor::fromHsv(i * 6, 200, 220));
      p.drawEllipse(QPointF(150 + 100 * std::cos(i * 0.1), 150 + 100 * std::sin(i * 0.1)), 40, 40);
      p.end();
      frames.push_back({image, 0.04});
    }
    return *media::writeGIF(frames);
  }();
  return bytes;
}

void decodeAllWithMovie(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  QMovie movie(&buffer);
  movie.setCacheMode(QMovie::CacheNone);
  for (int i = 0; i < movie.frameCount() && movie.jumpToNextFrame(); ++i)
    benchmark::DoNotOptimize(movie.currentImage().constBits());
}

void BM_QMovieDecode60(benchmark::State& state) {
  const QByteArray& data = gif();
  for (auto _ : state) decodeAllWithMovie(data);
}

void BM_SheetBuild60(benchmark::State& state) {
  const QByteArray& data = gif();
  qint64 fileBytes = 0;
  for (auto _ : state) {
    auto file = AvatarSheetStore::build(data, kSide);
    fileBytes = file ? file->size() : 0;
    benchmark::DoNotOptimize(file);
  }
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  const SheetPtr sheet = AvatarSheet::fromFile(*AvatarSheetStore::build(data, kSide));
  state.counters["grid_bytes"] = static_cast<double>(sheet ? sheet->bytes : 0);
}

void BM_QMoviePlay50(benchmark::State& state) {
  const QByteArray& data = gif();
  std::vector<std::unique_ptr<QBuffer>> buffers;
  std::vector<std::unique_ptr<QMovie>> movies;
  for (int i = 0; i < kAvatars; ++i) {
    buffers.push_back(std::make_unique<QBuffer>());
    buffers.back()->setData(data);
    movies.push_back(std::make_unique<QMovie>(buffers.back().get()));
    movies.back()->setCacheMode(QMovie::CacheNone);
  }
  for (auto _ : state)
    for (auto& m : movies) {
      if (!m->jumpToNextFrame()) m->jumpToFrame(0);
      benchmark::DoNotOptimize(m->currentImage().constBits());
    }
}

void BM_SheetPlay50(benchmark::State& state) {
  const SheetPtr sheet = AvatarSheet::fromFile(*AvatarSheetStore::build(gif(), 96));
  std::vector<SheetPtr> sheets(kAvatars, sheet);
  double t = 0;
  for (auto _ : state) {
    t += 0.016;
    for (const SheetPtr& s : sheets) benchmark::DoNotOptimize(s->pixelRect(s->frameAt(t)));
  }
}

BENCHMARK(BM_QMovieDecode60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetBuild60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QMoviePlay50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SheetPlay50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kandro::library
