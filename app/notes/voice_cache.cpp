#include "app/notes/voice_cache.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/media/audio/ogg_opus_decode.h"
#include "app/media/audio/wav_file.h"
#include "app/platform/owner_only_file.h"

namespace kandro::notes {

namespace {

constexpr media::WavFormat kCacheFormat{3, 1, kVoiceCacheRate, 32};  // mono float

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

}  // namespace

QString voiceCacheFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/kandro/voice");
  app::ensureOwnerOnlyFolder(folder);
  return folder;
}

QString voiceCacheURL(const QString& fileId, const QString& folder) {
  const QString dir = folder.isEmpty() ? voiceCacheFolder() : folder;
  app::ensureOwnerOnlyFolder(dir);
  const QByteArray digest =
      QCryptographicHash::hash(fileId.toUtf8(), QCryptographicHash::Sha256).toHex();
  return dir + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".wav");
}

// The clear sound of a note that may have arrived sealed: the owner's alone.
bool writeVoiceCache(const QString& path, const std::vector<float>& samples) {
  return app::writeOwnerOnlyFileAtomically(
      path, QByteArray::fromStdString(media::wavFile(kCacheFormat, samples)));
}

void removeVoiceCache(const QString& folder) {
  const QString dir = folder.isEmpty() ? voiceCacheFolder() : folder;
  for (const QFileInfo& entry :
       QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    QFile::remove(entry.filePath());
  }
}

std::optional<std::vector<float>> readVoiceCache(const QString& cachePath) {
  QFile file(cachePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray in = file.readAll();
  return media::wavSamples<float>(std::string_view(in.constData(), in.size()), kCacheFormat);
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
