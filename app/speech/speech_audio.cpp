#include "app/speech/speech_audio.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "app/media/audio/ogg_opus_decode.h"
#include "app/media/audio/wav_file.h"
#include "app/media/prep/av_support.h"
#include "app/platform/owner_only_file.h"

namespace kandro::speech {

namespace {

constexpr media::WavFormat kSpeechFormat{1, 1, kSpeechRate, 16};  // mono 16-bit
// Longer recordings are cut: an hour of speech is far beyond any note.
constexpr size_t kMaxSamples = size_t{kSpeechRate} * 3600;

std::optional<std::vector<int16_t>> decodeVoice(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  std::vector<int16_t> samples;
  const bool ok = media::decodeOggOpus(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               static_cast<size_t>(bytes.size())),
      kSpeechRate, [&samples](std::span<const int16_t> pcm) {
        if (samples.size() < kMaxSamples) samples.insert(samples.end(), pcm.begin(), pcm.end());
      });
  if (!ok) return std::nullopt;
  return samples;
}

// Appends the resampler's output for `frame` (null: drain) to `samples`.
bool convert(SwrContext* swr, const AVFrame* frame, std::vector<int16_t>& samples) {
  const int in = frame ? frame->nb_samples : 0;
  const int room = swr_get_out_samples(swr, in);
  if (room < 0) return false;
  if (room == 0) return true;
  std::vector<int16_t> out(static_cast<size_t>(room));
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  const int n = swr_convert(
      swr, &dst, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, in);
  if (n < 0) return false;
  if (samples.size() < kMaxSamples) samples.insert(samples.end(), out.begin(), out.begin() + n);
  return true;
}

std::optional<std::vector<int16_t>> decodeMovieSound(const QString& path) {
  media::av::Input input = media::av::openInput(path);
  if (!input) return std::nullopt;
  const int index = media::av::firstStream(*input, AVMEDIA_TYPE_AUDIO);
  if (index < 0) return std::nullopt;
  media::av::Codec codec = media::av::openDecoder(*input->streams[index]);
  if (!codec) return std::nullopt;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kSpeechRate, &codec->ch_layout,
                          codec->sample_fmt, codec->sample_rate, 0, nullptr) < 0) {
    return std::nullopt;
  }
  media::av::Resampler swr(raw);
  if (swr_init(swr.get()) < 0) return std::nullopt;

  media::av::Packet packet = media::av::newPacket();
  media::av::Frame frame = media::av::newFrame();
  std::vector<int16_t> samples;
  auto drainDecoder = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(codec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      const bool ok = convert(swr.get(), frame.get(), samples);
      av_frame_unref(frame.get());
      if (!ok) return false;
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      const int r = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      if (r < 0 && r != AVERROR(EAGAIN)) return std::nullopt;
      if (!drainDecoder()) return std::nullopt;
    } else {
      av_packet_unref(packet.get());
    }
  }
  avcodec_send_packet(codec.get(), nullptr);
  if (!drainDecoder() || !convert(swr.get(), nullptr, samples)) return std::nullopt;
  return samples;
}

}  // namespace

QString preparedAudioPath(const QString& folder, const QString& name) {
  const QByteArray digest =
      QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
  return folder + QStringLiteral("/transcribe-") + QString::fromLatin1(digest) +
         QStringLiteral(".wav");
}

std::optional<std::vector<int16_t>> decodeForSpeech(const QString& path, const QString& type) {
  return type == QLatin1String("voice") ? decodeVoice(path) : decodeMovieSound(path);
}

std::optional<QString> prepareAudio(const QString& path, const QString& type, const QString& name,
                                    const QString& folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) return std::nullopt;
  const QString target = preparedAudioPath(folder, name);
  QFile::remove(target);
  const auto samples = decodeForSpeech(path, type);
  if (!samples || !writeSpeechWav(target, *samples)) return std::nullopt;
  return target;
}

bool writeSpeechWav(const QString& path, const std::vector<int16_t>& samples) {
  // The clear sound of a note that may have arrived sealed: owner-only.
  return app::writeOwnerOnlyFileAtomically(
      path, QByteArray::fromStdString(media::wavFile(kSpeechFormat, samples)));
}

void removePreparedAudio(const QString& folder) {
  if (folder.isEmpty()) return;
  const QDir dir(folder);
  for (const QString& name :
       dir.entryList({QStringLiteral("transcribe-*.wav"), QStringLiteral("transcribe-*.wav.tmp")},
                     QDir::Files | QDir::Hidden | QDir::System)) {
    QFile::remove(dir.filePath(name));
  }
}

std::optional<std::vector<int16_t>> readSpeechWav(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray in = file.readAll();
  return media::wavSamples<int16_t>(std::string_view(in.constData(), in.size()), kSpeechFormat);
}

}  // namespace kandro::speech
