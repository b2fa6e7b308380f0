// CameraPicture: a camera frame still in the layout the camera gave it,
// converted only once it is known what size it goes out at. The encoder has
// it written as I420 at its session's size, so the conversion and the
// scaling are one pass over the camera's planes instead of a full-size I420
// copy scaled afterwards.
//
// The writers below do that pass for the two 4:2:0 layouts cameras hand
// over: semi-planar (NV12, or NV21 with V first in each pair) and planar.
//
// Thread safety: a picture is written from one thread at a time; the
// writers are pure functions (the semi-planar one splits the chroma pairs
// into a scratch buffer kept per thread).
#pragma once

#include <cstdint>

#include "app/media/video/i420_frame.h"

namespace kandro::media {

class CameraPicture {
 public:
  virtual ~CameraPicture() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Writes the picture scaled (bilinear) to width × height into `dst`,
  // whose buffer is reused when it already has that size; false when the
  // camera's frame cannot be read.
  virtual bool writeI420(int width, int height, I420Frame& dst) const = 0;
};

// A luma plane and one plane of interleaved chroma pairs at half the size
// in both directions, rounded up; not owned.
struct SemiPlanarPlanes {
  const uint8_t* y = nullptr;
  int strideY = 0;
  const uint8_t* uv = nullptr;
  int strideUV = 0;
  int width = 0;
  int height = 0;
  bool vFirst = false;  // NV21
};

// Three planes as I420Frame lays them out, with strides of their own; not
// owned.
struct PlanarPlanes {
  const uint8_t* y = nullptr;
  int strideY = 0;
  const uint8_t* u = nullptr;
  int strideU = 0;
  const uint8_t* v = nullptr;
  int strideV = 0;
  int width = 0;
  int height = 0;
};

// `src` as I420 at width × height in `dst` (reused when it has that size);
// the same picture as converting at the camera's size and then scaling
// with scaleI420Into, without the full-size copy between. False for
// planes without pixels or a size below 1.
bool writeI420Scaled(const SemiPlanarPlanes& src, int width, int height, I420Frame& dst);
bool writeI420Scaled(const PlanarPlanes& src, int width, int height, I420Frame& dst);

}  // namespace kandro::media
