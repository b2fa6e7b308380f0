#include "app/media/video/video_frame_convert.h"

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include <QImage>
#include <cstring>

namespace kandro::media {
namespace {

using Convert32 = int (*)(const uint8_t*, int, uint8_t*, int, uint8_t*, int, uint8_t*, int, int,
                          int);

// libyuv names 32-bit layouts by their little-endian word, Qt by bytes in
// memory: Qt's BGRA is libyuv's ARGB, and so on.
Convert32 rgbConverter(QVideoFrameFormat::PixelFormat f) {
  switch (f) {
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
      return libyuv::ARGBToI420;
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
      return libyuv::BGRAToI420;
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
      return libyuv::ABGRToI420;
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
      return libyuv::RGBAToI420;
    default:
      return nullptr;
  }
}

class VideoFramePicture final : public CameraPicture {
 public:
  explicit VideoFramePicture(const QVideoFrame& frame) : frame_(frame) {}

  int width() const override { return frame_.width(); }
  int height() const override { return frame_.height(); }

  bool writeI420(int width, int height, I420Frame& dst) const override {
    // A frame takes several read-only mappings at once, under a lock of its
    // own: the self-view holding the same frame may map it meanwhile.
    if (!frame_.map(QVideoFrame::ReadOnly)) return false;
    bool ok = false;
    const auto format = frame_.pixelFormat();
    if (format == QVideoFrameFormat::Format_YUV420P) {
      ok = writeI420Scaled(PlanarPlanes{frame_.bits(0), frame_.bytesPerLine(0), frame_.bits(1),
                                        frame_.bytesPerLine(1), frame_.bits(2),
                                        frame_.bytesPerLine(2), frame_.width(), frame_.height()},
                           width, height, dst);
    } else {
      ok = writeI420Scaled(SemiPlanarPlanes{frame_.bits(0), frame_.bytesPerLine(0), frame_.bits(1),
                                            frame_.bytesPerLine(1), frame_.width(), frame_.height(),
                                            format == QVideoFrameFormat::Format_NV21},
                           width, height, dst);
    }
    frame_.unmap();
    return ok;
  }

 private:
  mutable QVideoFrame frame_;
};

}  // namespace

std::shared_ptr<const CameraPicture> cameraPictureOf(const QVideoFrame& frame) {
  const auto format = frame.pixelFormat();
  if (format != QVideoFrameFormat::Format_YUV420P && format != QVideoFrameFormat::Format_NV12 &&
      format != QVideoFrameFormat::Format_NV21) {
    return nullptr;
  }
  if (frame.width() < 1 || frame.height() < 1) return nullptr;
  return std::make_shared<VideoFramePicture>(frame);
}

std::optional<I420Frame> i420FromVideoFrame(QVideoFrame frame) {
  const int w = frame.width(), h = frame.height();
  I420Frame out = I420Frame::black(w, h);
  if (!out.valid()) return std::nullopt;
  const auto format = frame.pixelFormat();
  const bool direct =
      format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_NV12 ||
      format == QVideoFrameFormat::Format_NV21 || format == QVideoFrameFormat::Format_YUYV ||
      format == QVideoFrameFormat::Format_UYVY || rgbConverter(format) != nullptr;
  if (!direct) {
    // Motion JPEG and the rarer layouts: Qt decodes them into an image.
    const QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() != w || image.height() != h) return std::nullopt;
    libyuv::ARGBToI420(image.constBits(), static_cast<int>(image.bytesPerLine()), out.y(),
                       out.strideY(), out.u(), out.strideUV(), out.v(), out.strideUV(), w, h);
    return out;
  }
  if (!frame.map(QVideoFrame::ReadOnly)) return std::nullopt;
  int rc = -1;
  switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
      rc = libyuv::I420Copy(frame.bits(0), frame.bytesPerLine(0), frame.bits(1),
                            frame.bytesPerLine(1), frame.bits(2), frame.bytesPerLine(2), out.y(),
                            out.strideY(), out.u(), out.strideUV(), out.v(), out.strideUV(), w, h);
      break;
    case QVideoFrameFormat::Format_NV12:
      rc = libyuv::NV12ToI420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1),
                              frame.bytesPerLine(1), out.y(), out.strideY(), out.u(),
                              out.strideUV(), out.v(), out.strideUV(), w, h);
      break;
    case QVideoFrameFormat::Format_NV21:
      rc = libyuv::NV21ToI420(frame.bits(0), frame.bytesPerLine(0), frame.bits(1),
                              frame.bytesPerLine(1), out.y(), out.strideY(), out.u(),
                              out.strideUV(), out.v(), out.strideUV(), w, h);
      break;
    case QVideoFrameFormat::Format_YUYV:
      rc = libyuv::YUY2ToI420(frame.bits(0), frame.bytesPerLine(0), out.y(), out.strideY(), out.u(),
                              out.strideUV(), out.v(), out.strideUV(), w, h);
      break;
    case QVideoFrameFormat::Format_UYVY:
      rc = libyuv::UYVYToI420(frame.bits(0), frame.bytesPerLine(0), out.y(), out.strideY(), out.u(),
                              out.strideUV(), out.v(), out.strideUV(), w, h);
      break;
    default:
      rc = rgbConverter(format)(frame.bits(0), frame.bytesPerLine(0), out.y(), out.strideY(),
                                out.u(), out.strideUV(), out.v(), out.strideUV(), w, h);
  }
  frame.unmap();
  if (rc != 0) return std::nullopt;
  return out;
}

QVideoFrame videoFrameFromI420(const I420Frame& picture) {
  return videoFrameFromPlanes(planesOf(picture));
}

QVideoFrame videoFrameFromPlanes(const I420Planes& planes) {
  if (!planes.valid()) return {};
  QVideoFrame frame(
      QVideoFrameFormat(QSize(planes.width, planes.height), QVideoFrameFormat::Format_YUV420P));
  if (!frame.map(QVideoFrame::WriteOnly)) return {};
  libyuv::I420Copy(planes.y, planes.strideY, planes.u, planes.strideUV, planes.v, planes.strideUV,
                   frame.bits(0), frame.bytesPerLine(0), frame.bits(1), frame.bytesPerLine(1),
                   frame.bits(2), frame.bytesPerLine(2), planes.width, planes.height);
  frame.unmap();
  return frame;
}

}  // namespace kandro::media
