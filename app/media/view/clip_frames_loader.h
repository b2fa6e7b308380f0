// Reads a short video file into its compressed samples for looping
// playback (`ClipFrames`), once per path: a clip already in `cache` is served
// from there, and a clip read here is stored there.
//
// Nothing comes back, and nothing is cached, for a file that cannot be read,
// has no video track, lasts no time, holds no samples or more than
// 12,582,912 bytes of them. Samples without data are skipped.
//
// Thread safety: blocks while it reads; run it off the GUI thread. The cache
// locks for itself.
#pragma once

#include <memory>

#include <QString>

#include "app/media/view/clip_frame_cache.h"

namespace kandro::media {

std::shared_ptr<const ClipFrames> loadClipFrames(const QString& path, ClipFrameCache& cache);

}  // namespace kandro::media
