// The export of a recorded video note: the centre square of the recording
// at 512 × 512 pixels and 30 pictures a second, H.264 and AAC in an MPEG-4
// file indexed at its start, named `<id>.mp4` in the media folder
// "video_note", with a thumbnail of its picture at 0.1 s. The raw recording
// is removed afterwards. Every failure is `unreadable`, and leaves no
// output file behind.
//
// Thread safety: blocking and without shared state; run off the main thread.
#pragma once

#include <QString>

#include "app/media/prep/media_preparation.h"

namespace kandro::notes {

inline constexpr int kVideoNoteSide = 512;
inline constexpr double kVideoNoteFrameRate = 30;
inline constexpr double kVideoNoteMaxSeconds = 125;

// `folder`: the media folder "video_note" when empty.
media::PrepareResult exportVideoNote(const QString& source, const QString& id,
                                     const QString& folder = {});

}  // namespace kandro::notes
