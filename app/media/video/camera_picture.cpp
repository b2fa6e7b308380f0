#include "app/media/video/camera_picture.h"

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <vector>

#include "app/media/video/video_source.h"

namespace kandro::media {
namespace {

// Makes `dst` width × height, keeping its buffer when it already is.
bool sizeFor(int width, int height, I420Frame& dst) {
  if (dst.width != width || dst.height != height || !dst.valid()) {
    dst = I420Frame::sized(width, height);
  }
  return dst.valid();
}

}  // namespace

bool writeI420Scaled(const SemiPlanarPlanes& src, int width, int height, I420Frame& dst) {
  if (src.y == nullptr || src.uv == nullptr || src.width < 1 || src.height < 1) return false;
  if (!sizeFor(width, height, dst)) return false;
  uint8_t* u = src.vFirst ? dst.v() : dst.u();
  uint8_t* v = src.vFirst ? dst.u() : dst.v();
  if (src.width == width && src.height == height) {
    return libyuv::NV12ToI420(src.y, src.strideY, src.uv, src.strideUV, dst.y(), dst.strideY(), u,
                              dst.strideUV(), v, dst.strideUV(), width, height) == 0;
  }
  // Luma, the bulk of the picture, straight from the camera's plane. The
  // chroma pairs are split first and each plane scaled as a planar
  // picture's is: libyuv's scaler of interleaved pairs comes out a level
  // lower even where the colour is flat.
  libyuv::ScalePlane(src.y, src.strideY, src.width, src.height, dst.y(), dst.strideY(), width,
                     height, libyuv::kFilterBilinear);
  const int srcChromaWidth = (src.width + 1) / 2;
  const int srcChromaHeight = (src.height + 1) / 2;
  const size_t plane = static_cast<size_t>(srcChromaWidth) * static_cast<size_t>(srcChromaHeight);
  thread_local std::vector<uint8_t> split;
  split.resize(2 * plane);
  uint8_t* srcU = split.data();
  uint8_t* srcV = split.data() + plane;
  libyuv::SplitUVPlane(src.uv, src.strideUV, srcU, srcChromaWidth, srcV, srcChromaWidth,
                       srcChromaWidth, srcChromaHeight);
  libyuv::ScalePlane(srcU, srcChromaWidth, srcChromaWidth, srcChromaHeight, u, dst.strideUV(),
                     dst.strideUV(), dst.chromaHeight(), libyuv::kFilterBilinear);
  libyuv::ScalePlane(srcV, srcChromaWidth, srcChromaWidth, srcChromaHeight, v, dst.strideUV(),
                     dst.strideUV(), dst.chromaHeight(), libyuv::kFilterBilinear);
  return true;
}

bool writeI420Scaled(const PlanarPlanes& src, int width, int height, I420Frame& dst) {
  if (src.y == nullptr || src.u == nullptr || src.v == nullptr || src.width < 1 || src.height < 1) {
    return false;
  }
  if (!sizeFor(width, height, dst)) return false;
  if (src.width == width && src.height == height) {
    return libyuv::I420Copy(src.y, src.strideY, src.u, src.strideU, src.v, src.strideV, dst.y(),
                            dst.strideY(), dst.u(), dst.strideUV(), dst.v(), dst.strideUV(), width,
                            height) == 0;
  }
  return libyuv::I420Scale(src.y, src.strideY, src.u, src.strideU, src.v, src.strideV, src.width,
                           src.height, dst.y(), dst.strideY(), dst.u(), dst.strideUV(), dst.v(),
                           dst.strideUV(), width, height, libyuv::kFilterBilinear) == 0;
}

std::shared_ptr<const I420Frame> CapturedFrame::i420() const {
  if (image || !picture) return image;
  auto out = std::make_shared<I420Frame>();
  if (!picture->writeI420(picture->width(), picture->height(), *out)) return nullptr;
  return out;
}

int CapturedFrame::width() const { return image ? image->width : picture ? picture->width() : 0; }

int CapturedFrame::height() const {
  return image ? image->height : picture ? picture->height() : 0;
}

}  // namespace kandro::media
