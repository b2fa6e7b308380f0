#include "app/media/prep/gif_reencoding.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QBuffer>
#include <QImageReader>

#include <gif_lib.h>

#include "app/media/prep/video_frame_reader.h"
#include "app/media/prep/video_probe.h"

namespace kandro::media {
namespace {

constexpr int kPaletteSize = 256;
constexpr int kTransparentIndex = 255;  // the quantizer fills the other 255

struct GifCloser {
  void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
};
struct MapFree {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

bool putLoopForever(GifFileType* gif) {
  static const char kApplication[] = "NETSCAPE2.0";
  const unsigned char loop[] = {1, 0, 0};  // sub-block 1, count 0: for ever
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, kApplication) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof(loop), loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
}

// One frame on a canvas of `canvas`: quantized to 255 colours, mostly
// transparent pixels on the reserved entry.
bool putFrame(GifFileType* gif, const GifFrame& frame, QSize canvas) {
  QImage image = frame.image.convertToFormat(QImage::Format_RGBA8888);
  if (image.size() != canvas) image = image.copy(0, 0, canvas.width(), canvas.height());
  const int w = canvas.width(), h = canvas.height();
  const size_t count = static_cast<size_t>(w) * h;
  std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
  bool anyTransparent = false;
  for (int y = 0; y < h; ++y) {
    const uchar* line = image.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      red[at] = line[4 * x];
      green[at] = line[4 * x + 1];
      blue[at] = line[4 * x + 2];
      anyTransparent = anyTransparent || line[4 * x + 3] < 128;
    }
  }
  int colours = kPaletteSize - 1;
  GifColorType palette[kPaletteSize] = {};
  if (GifQuantizeBuffer(w, h, &colours, red.data(), green.data(), blue.data(), indexes.data(),
                        palette) != GIF_OK)
    return false;
  if (anyTransparent) {
    for (int y = 0; y < h; ++y) {
      const uchar* line = image.constScanLine(y);
      for (int x = 0; x < w; ++x)
        if (line[4 * x + 3] < 128) indexes[static_cast<size_t>(y) * w + x] = kTransparentIndex;
    }
  }
  const std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(kPaletteSize, palette));
  if (!map) return false;

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;  // each frame is whole: clear before the next
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(std::lround(frame.delay * 100));  // hundredths of a second
  control.TransparentColor = anyTransparent ? kTransparentIndex : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
    return false;
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, map.get()) != GIF_OK) return false;
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * w, w) != GIF_OK) return false;
  return true;
}

QImage bounded(const QImage& image, int maxPixelSize) {
  if (maxPixelSize <= 0 || std::max(image.width(), image.height()) <= maxPixelSize) return image;
  return image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

double frameDelay(int storedMilliseconds) {
  const double seconds = storedMilliseconds / 1000.0;
  return seconds < kGifMinDelay ? kGifDefaultDelay : seconds;
}

std::optional<QByteArray> writeGIF(const std::vector<GifFrame>& frames) {
  if (frames.empty() || frames.front().image.isNull()) return std::nullopt;
  const QSize canvas = frames.front().image.size();
  QByteArray bytes;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, appendBytes, &error));
  if (!gif) return std::nullopt;
  EGifSetGifVersion(gif.get(), true);
  if (EGifPutScreenDesc(gif.get(), canvas.width(), canvas.height(), 8, 0, nullptr) != GIF_OK)
    return std::nullopt;
  if (!putLoopForever(gif.get())) return std::nullopt;
  for (const GifFrame& frame : frames)
    if (frame.image.isNull() || !putFrame(gif.get(), frame, canvas)) return std::nullopt;
  if (EGifCloseFile(gif.release(), &error) != GIF_OK) return std::nullopt;
  return bytes;
}

std::optional<QByteArray> reencodeGIF(const QByteArray& data, int maxPixelSize, int maxFrames) {
  maxFrames = std::max(1, maxFrames);
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const int n = reader.imageCount();
  if (n < 1) return std::nullopt;
  const int stride = std::max(1, static_cast<int>(std::ceil(static_cast<double>(n) / maxFrames)));

  std::vector<GifFrame> taken;
  double total = 0;
  for (int first = 0; first < n && static_cast<int>(taken.size()) < maxFrames; first += stride) {
    // Only the group's first frame becomes a picture; the others give their
    // delays to it.
    QImage picture;
    double delay = 0;
    bool readable = true;
    for (int i = first; i < std::min(first + stride, n); ++i) {
      const QImage frame = reader.read();
      if (frame.isNull()) {
        readable = false;
        break;
      }
      if (i == first) picture = bounded(frame, maxPixelSize);
      delay += frameDelay(reader.nextImageDelay());
    }
    if (!readable) break;  // the decoder cannot go past a broken frame
    if (total + delay > kGifMaxSeconds && !taken.empty()) break;
    taken.push_back({picture, delay});
    total += delay;
  }
  return writeGIF(taken);
}

std::optional<QByteArray> fitGIF(const QByteArray& data, int maxFrames,
                                 const std::vector<int>& sizes) {
  for (const int size : sizes) {
    std::optional<QByteArray> gif = reencodeGIF(data, size, maxFrames);
    if (!gif) return std::nullopt;
    if (gif->size() <= kGifSizeBudget) return gif;
  }
  return std::nullopt;
}

int videoGifFrameCount(double durationSeconds, int maxFrames) {
  const double steps = std::floor(std::min(durationSeconds, kGifMaxSeconds) / kGifVideoStep);
  return std::max(1, static_cast<int>(std::min(static_cast<double>(maxFrames), steps)));
}

std::optional<QByteArray> gifFromVideo(const QString& path, int maxPixelSize, int maxFrames) {
  const std::optional<MediaProbe> probe = probeMedia(path);
  if (!probe || !(probe->durationSeconds > 0)) return std::nullopt;
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(path, maxPixelSize);
  if (!reader) return std::nullopt;
  const int count = videoGifFrameCount(probe->durationSeconds, maxFrames);
  std::vector<GifFrame> frames;
  for (int i = 0; i < count; ++i)
    if (std::optional<QImage> frame = reader->frameAt(i * kGifVideoStep))
      frames.push_back({*frame, kGifDefaultDelay});
  return writeGIF(frames);
}

}  // namespace kandro::media
