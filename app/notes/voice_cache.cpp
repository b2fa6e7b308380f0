#include "app/notes/voice_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/media/audio/ogg_opus_decode.h"

namespace kandro::notes {

namespace {

constexpr size_t kWavHeaderBytes = 44;

// One lock per file id, so that decodes of one id do not overlap while
// decodes of different ids do.
std::shared_ptr<std::mutex> decodeLock(const QString& cachePath) {
  static std::mutex mu;
  static std::map<QString, std::weak_ptr<std::mutex>> locks;
  std::lock_guard guard(mu);
  std::erase_if(locks, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<std::mutex> lock = locks[cachePath].lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    locks[cachePath] = lock;
  }
  return lock;
}

void putLE(QByteArray& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getLE(const QByteArray& in, qsizetype at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  }
  return v;
}

}  // namespace

QString voiceCacheFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/kandro/voice");
  QDir().mkpath(folder);
  return folder;
}

QString voiceCacheURL(const QString& fileId, const QString& folder) {
  const QString dir = folder.isEmpty() ? voiceCacheFolder() : folder;
  QDir().mkpath(dir);
  const QByteArray digest =
      QCryptographicHash::hash(fileId.toUtf8(), QCryptographicHash::Sha256).toHex();
  return dir + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".wav");
}

bool writeVoiceCache(const QString& path, const std::vector<float>& samples) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(float));
  QByteArray out;
  out.reserve(static_cast<qsizetype>(kWavHeaderBytes + dataBytes));
  out.append("RIFF");
  putLE(out, 36 + dataBytes, 4);
  out.append("WAVEfmt ");
  putLE(out, 16, 4);
  putLE(out, 3, 2);  // IEEE float
  putLE(out, 1, 2);
  putLE(out, kVoiceCacheRate, 4);
  putLE(out, kVoiceCacheRate * 4, 4);
  putLE(out, 4, 2);
  putLE(out, 32, 2);
  out.append("data");
  putLE(out, dataBytes, 4);
  for (float x : samples) {
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    putLE(out, bits, 4);
  }
  // QSaveFile writes a temporary name beside the target and renames it over
  // the target on commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(out) != out.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

std::optional<std::vector<float>> readVoiceCache(const QString& cachePath) {
  QFile file(cachePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray in = file.readAll();
  if (in.size() < static_cast<qsizetype>(kWavHeaderBytes) || !in.startsWith("RIFF") ||
      in.mid(8, 8) != "WAVEfmt " || getLE(in, 20, 2) != 3 || getLE(in, 22, 2) != 1 ||
      getLE(in, 24, 4) != kVoiceCacheRate || getLE(in, 34, 2) != 32 || in.mid(36, 4) != "data") {
    return std::nullopt;
  }
  const uint32_t dataBytes = getLE(in, 40, 4);
  if (dataBytes % 4 != 0 || dataBytes > in.size() - kWavHeaderBytes) return std::nullopt;
  std::vector<float> samples(dataBytes / 4);
  std::memcpy(samples.data(), in.constData() + kWavHeaderBytes, dataBytes);
  return samples;
}

std::optional<DecodedVoice> decodeVoiceToPCM(const QString& oggPath, const QString& fileId,
                                             const QString& folder) {
  QFile source(oggPath);
  if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = source.readAll();
  DecodedVoice out;
  out.cachePath = voiceCacheURL(fileId, folder);
  const std::shared_ptr<std::mutex> lock = decodeLock(out.cachePath);
  std::lock_guard guard(*lock);

  std::vector<float> samples;
  std::vector<float> loudness;
  const bool decoded = media::decodeOggOpus(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               static_cast<size_t>(bytes.size())),
      kVoiceCacheRate, [&](std::span<const int16_t> pcm) {
        double sum = 0;
        for (int16_t s : pcm) {
          const float x = static_cast<float>(s) / 32768.0f;
          samples.push_back(x);
          sum += static_cast<double>(x) * x;
        }
        loudness.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(pcm.size()))));
      });
  if (!decoded) return std::nullopt;

  if (!writeVoiceCache(out.cachePath, samples)) return std::nullopt;
  out.levels = voiceLevels(loudness);
  return out;
}

}  // namespace kandro::notes
