// Videos made in the tests: H.264 in MPEG-4, each frame a grey whose level
// tells its index with a black top-left quarter (it shows which way a picture
// was turned), an optional tone and an optional display turn.
#pragma once

#include <cstdint>
#include <vector>

#include <QSize>
#include <QString>

namespace kandro::media::testing {

struct TestVideo {
  QSize size{32, 24};
  double seconds = 1.0;  // the track ends exactly here
  double frameRate = 10;
  bool withAudio = false;
  int turnDegrees = 0;          // clockwise turn that shows it upright, as phones store it
  std::int64_t padToBytes = 0;  // a trailing free box brings the file to this size
  std::vector<float> sound;     // 48 kHz mono; with withAudio, replaces the tone
};

// The grey level of frame `index` (it repeats every 12 frames).
int greyOfFrame(int index);

// Writes the video; false when it could not be made.
bool writeTestVideo(const QString& path, const TestVideo& video);

// A WAV file of one second of tone: sound without any picture.
bool writeTestWav(const QString& path);

}  // namespace kandro::media::testing
