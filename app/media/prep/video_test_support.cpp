#include "app/media/prep/video_test_support.h"

#include <cmath>
#include <vector>

#include <QFile>

#include "app/media/prep/av_support.h"
#include "app/media/prep/mp4_writer.h"

extern "C" {
#include <libavutil/display.h>
}

namespace kandro::media::testing {
namespace {

constexpr int kTicks = 10000;
constexpr int kAudioRate = 48000;

void appendLittle(QByteArray& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

int greyOfFrame(int index) { return 20 + (index % 12) * 20; }

bool writeTestVideo(const QString& path, const TestVideo& video) {
  Mp4WriterSettings settings;
  settings.size = video.size;
  settings.timeBaseDen = kTicks;
  settings.frameRate = video.frameRate;
  settings.videoBitRate = 200'000;
  if (video.turnDegrees != 0) {
    std::array<std::int32_t, 9> matrix{};
    av_display_rotation_set(matrix.data(), video.turnDegrees);
    settings.displayMatrix = matrix;
  }
  if (video.withAudio) {
    settings.audioSampleRate = kAudioRate;
    settings.audioChannels = 1;
  }
  {
    const std::unique_ptr<Mp4Writer> writer = Mp4Writer::create(path, settings);
    if (!writer) return false;
    av::Frame picture = av::newFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = video.size.width();
    picture->height = video.size.height();
    if (av_frame_get_buffer(picture.get(), 0) < 0) return false;
    const auto end = static_cast<std::int64_t>(std::llround(video.seconds * kTicks));
    const auto step = static_cast<std::int64_t>(std::llround(kTicks / video.frameRate));
    int index = 0;
    for (std::int64_t pts = 0; pts < end; pts += step, ++index) {
      av_frame_make_writable(picture.get());
      // Full-range grey: Y carries the level, U and V stay neutral.
      const int y = 16 + greyOfFrame(index) * 219 / 255;
      for (int row = 0; row < picture->height; ++row) {
        uint8_t* line = picture->data[0] + row * picture->linesize[0];
        std::fill_n(line, picture->width, y);
        if (row < picture->height / 2)
          std::fill_n(line, picture->width / 2, 16);  // the black corner
      }
      for (int plane = 1; plane < 3; ++plane)
        for (int row = 0; row < picture->height / 2; ++row)
          std::fill_n(picture->data[plane] + row * picture->linesize[plane], picture->width / 2,
                      128);
      if (!writer->writeVideo(*picture, pts, std::min(step, end - pts))) return false;
    }
    if (video.withAudio) {
      std::vector<float> tone = video.sound;
      if (tone.empty()) {
        tone.resize(static_cast<size_t>(video.seconds * kAudioRate));
        for (size_t i = 0; i < tone.size(); ++i)
          tone[i] = 0.3f * std::sin(2 * M_PI * 440 * i / kAudioRate);
      }
      const float* planes[1] = {tone.data()};
      if (!writer->writeAudio(planes, static_cast<int>(tone.size()))) return false;
    }
    if (!writer->finish()) return false;
  }
  if (video.padToBytes > 0) {
    QFile file(path);
    if (!file.open(QIODevice::Append)) return false;
    const std::int64_t room = video.padToBytes - file.size();
    if (room < 8) return false;
    QByteArray box;
    for (int shift = 24; shift >= 0; shift -= 8)
      box.append(static_cast<char>((room >> shift) & 0xff));
    box += "free";
    box += QByteArray(static_cast<qsizetype>(room - 8), '\0');
    if (file.write(box) != box.size()) return false;
  }
  return true;
}

bool writeTestWav(const QString& path) {
  constexpr int kRate = 8000;
  QByteArray samples;
  for (int i = 0; i < kRate; ++i)
    appendLittle(samples,
                 static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.3))),
                 2);
  QByteArray wav = "RIFF";
  appendLittle(wav, 36 + samples.size(), 4);
  wav += "WAVEfmt ";
  appendLittle(wav, 16, 4);
  appendLittle(wav, 1, 2);  // PCM
  appendLittle(wav, 1, 2);  // mono
  appendLittle(wav, kRate, 4);
  appendLittle(wav, kRate * 2, 4);
  appendLittle(wav, 2, 2);
  appendLittle(wav, 16, 2);
  wav += "data";
  appendLittle(wav, samples.size(), 4);
  wav += samples;
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

}  // namespace kandro::media::testing
