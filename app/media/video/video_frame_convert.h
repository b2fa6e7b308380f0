// Between Qt Multimedia's video frames and our I420 pictures: camera frames
// in (planar, semi-planar and packed YUV, 32-bit RGB, anything else through
// QImage), decoded pictures out as YUV420P.
//
// Pure functions; any thread.
#pragma once

#include <QVideoFrame>
#include <memory>
#include <optional>

#include "app/media/video/camera_picture.h"
#include "app/media/video/i420_frame.h"

namespace kandro::media {

// None when the frame cannot be mapped or has no pixels.
std::optional<I420Frame> i420FromVideoFrame(QVideoFrame frame);

// The frame kept as it is, to be written at the size it goes out at, for the
// 4:2:0 layouts (YUV420P, NV12, NV21); none for every other layout, which
// i420FromVideoFrame converts. The picture holds a reference to the frame
// and maps it only while it is written.
std::shared_ptr<const CameraPicture> cameraPictureOf(const QVideoFrame& frame);

// A YUV420P frame holding a copy of `picture`; an invalid frame for an
// invalid picture.
QVideoFrame videoFrameFromI420(const I420Frame& picture);
// The same from planes read in place (a decoder's own buffers, with their
// strides): the one copy between the decoder and the screen.
QVideoFrame videoFrameFromPlanes(const I420Planes& planes);

}  // namespace kandro::media
