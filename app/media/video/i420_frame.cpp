#include "app/media/video/i420_frame.h"

#include <libyuv/scale.h>

#include <cstring>

namespace kandro::media {

I420Frame I420Frame::black(int width, int height) {
  I420Frame f;
  if (width < 1 || height < 1) return f;
  f.width = width;
  f.height = height;
  f.data.assign(f.sizeY() + 2 * f.sizeUV(), 128);
  std::memset(f.data.data(), 0, f.sizeY());
  return f;
}

I420Frame I420Frame::sized(int width, int height) {
  I420Frame f;
  if (width < 1 || height < 1) return f;
  f.width = width;
  f.height = height;
  f.data.resize(f.sizeY() + 2 * f.sizeUV());
  return f;
}

I420Planes planesOf(const I420Frame& frame) {
  if (!frame.valid()) return {};
  return {frame.width, frame.height,    frame.y(),       frame.u(),
          frame.v(),   frame.strideY(), frame.strideUV()};
}

I420Frame copyOfPlanes(const I420Planes& planes) {
  if (!planes.valid()) return {};
  I420Frame frame = I420Frame::sized(planes.width, planes.height);
  for (int row = 0; row < frame.height; ++row) {
    std::memcpy(frame.y() + static_cast<size_t>(row) * frame.strideY(),
                planes.y + static_cast<size_t>(row) * planes.strideY, frame.width);
  }
  for (int row = 0; row < frame.chromaHeight(); ++row) {
    const size_t at = static_cast<size_t>(row) * frame.strideUV();
    const size_t from = static_cast<size_t>(row) * planes.strideUV;
    std::memcpy(frame.u() + at, planes.u + from, frame.strideUV());
    std::memcpy(frame.v() + at, planes.v + from, frame.strideUV());
  }
  return frame;
}

int meanLuma(const I420Frame& frame) {
  if (frame.width < 1 || frame.height < 1 || frame.data.size() < frame.sizeY()) return -1;
  const int64_t w = frame.width, h = frame.height;
  int64_t sum = 0;
  for (int64_t i = 0; i < 32; ++i) {
    const uint8_t* row = frame.y() + (i * h / 32) * w;
    for (int64_t j = 0; j < 32; ++j) sum += row[j * w / 32];
  }
  return static_cast<int>(sum / 1024);
}

I420Frame scaleI420(const I420Frame& src, int width, int height) {
  if (src.width == width && src.height == height) return src;
  I420Frame dst;
  scaleI420Into(src, width, height, dst);
  return dst;
}

void scaleI420Into(const I420Frame& src, int width, int height, I420Frame& dst) {
  if (dst.width != width || dst.height != height || !dst.valid()) {
    dst = I420Frame::black(width, height);
  }
  if (!src.valid() || !dst.valid()) {
    if (dst.valid()) dst = I420Frame::black(width, height);
    return;
  }
  // Every pixel of the destination is written.
  libyuv::I420Scale(src.y(), src.strideY(), src.u(), src.strideUV(), src.v(), src.strideUV(),
                    src.width, src.height, dst.y(), dst.strideY(), dst.u(), dst.strideUV(), dst.v(),
                    dst.strideUV(), dst.width, dst.height, libyuv::kFilterBilinear);
}

}  // namespace kandro::media
