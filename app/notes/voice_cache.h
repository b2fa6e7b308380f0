// The voice cache: every played voice note decoded once into a sound file of
// 32-bit float samples, 48 kHz, one channel (a WAV file of IEEE float
// samples), one file per file id in the folder "kandro/voice" of the user's
// caches folder.
//
// File ids come from peers, so a cache file is named by the SHA-256 of the id
// in hex, never by the id itself: no id can point outside the folder. A decode
// writes a private temporary name in the folder and renames it into place, so
// a reader finds either no file or a complete one, and decodes of one id run
// one at a time. The cache lasts for one run of the app: the start removes
// what an earlier run decoded.
//
// Thread safety: free functions, safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/notes/voice_levels.h"

namespace kandro::notes {

inline constexpr int kVoiceCacheRate = 48000;

// "<caches>/kandro/voice", created with its parents when missing.
QString voiceCacheFolder();
// The cache file of `fileId` in `folder` (voiceCacheFolder() when empty);
// creates the folder.
QString voiceCacheURL(const QString& fileId, const QString& folder = {});

struct DecodedVoice {
  QString cachePath;
  VoiceLevels levels{};
};
// Decodes the Ogg Opus file at `oggPath` into the cache entry of `fileId`,
// replacing an older entry, and measures one loudness value per packet for
// the levels. Nothing when the source cannot be read, is not Ogg Opus, or the
// cache file cannot be written.
std::optional<DecodedVoice> decodeVoiceToPCM(const QString& oggPath, const QString& fileId,
                                             const QString& folder = {});

// The samples of a cache file; nothing when it is not one.
std::optional<std::vector<float>> readVoiceCache(const QString& cachePath);
// Writes `samples` as a cache file at `path` through a temporary name in the
// same folder. False when it cannot be written.
bool writeVoiceCache(const QString& path, const std::vector<float>& samples);

// Removes every file of the cache in `folder` (voiceCacheFolder() when
// empty), half-written ones too. The cache holds the clear sound of notes
// that may have arrived sealed: an earlier run's is removed at start, and a
// note is decoded again when it is next played.
void removeVoiceCache(const QString& folder = {});

}  // namespace kandro::notes
