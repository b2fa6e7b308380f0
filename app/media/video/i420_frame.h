// I420Frame: one planar 4:2:0 picture (full-range luma), the pixel format
// that flows between the camera source, the encoder, the decoder and the
// views. The planes lie back to back in `data` with tight strides: Y is
// width × height, U and V are each ceil(width/2) × ceil(height/2).
//
// Thread safety: a plain value; share it as shared_ptr<const I420Frame>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kandro::media {

struct I420Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;

  // A frame of the given size, black (Y 0, U and V 128). Sizes below 1 give
  // an empty frame.
  static I420Frame black(int width, int height);
  // A frame of the given size whose pixels the caller writes next (their
  // values are unspecified). Sizes below 1 give an empty frame.
  static I420Frame sized(int width, int height);

  int strideY() const { return width; }
  int strideUV() const { return (width + 1) / 2; }
  int chromaHeight() const { return (height + 1) / 2; }
  size_t sizeY() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
  size_t sizeUV() const {
    return static_cast<size_t>(strideUV()) * static_cast<size_t>(chromaHeight());
  }
  bool valid() const { return width > 0 && height > 0 && data.size() == sizeY() + 2 * sizeUV(); }

  uint8_t* y() { return data.data(); }
  uint8_t* u() { return data.data() + sizeY(); }
  uint8_t* v() { return data.data() + sizeY() + sizeUV(); }
  const uint8_t* y() const { return data.data(); }
  const uint8_t* u() const { return data.data() + sizeY(); }
  const uint8_t* v() const { return data.data() + sizeY() + sizeUV(); }
};

// A 4:2:0 picture that lives elsewhere (a decoder's own buffers), read in
// place: the three planes with their strides in bytes; U and V share one
// stride. Valid only as long as what it points into.
struct I420Planes {
  int width = 0;
  int height = 0;
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int strideY = 0;
  int strideUV = 0;

  int chromaWidth() const { return (width + 1) / 2; }
  int chromaHeight() const { return (height + 1) / 2; }
  bool valid() const {
    return width > 0 && height > 0 && y && u && v && strideY >= width && strideUV >= chromaWidth();
  }
};

// The planes of `frame`, read in place.
I420Planes planesOf(const I420Frame& frame);
// A tight copy of `planes`; an empty frame for invalid planes.
I420Frame copyOfPlanes(const I420Planes& planes);

// Mean of the luma plane sampled on a 32 × 32 grid (row (i·h) div 32, column
// (j·w) div 32), integer division of the sum by 1024. A frame without a luma
// plane measures −1.
int meanLuma(const I420Frame& frame);

// `src` scaled (bilinear) to width × height; the frame itself when the size
// already matches.
I420Frame scaleI420(const I420Frame& src, int width, int height);
// `src` scaled (bilinear) into `dst`, which takes width × height; its buffer
// is reused when it already has that size, so a stream of frames scaled into
// one destination allocates once.
void scaleI420Into(const I420Frame& src, int width, int height, I420Frame& dst);

}  // namespace kandro::media
