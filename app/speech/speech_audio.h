// Audio preparation for recognition: a note's recording turned into the file
// the speech engine reads, 16-bit mono samples at 16 kHz in a WAV file.
//
// Voice notes (Ogg Opus) are decoded with the voice files' own decoder at
// 16 kHz; every other note (round video notes, MP4) has its first audio
// stream decoded and resampled with libavformat and libswresample.
//
// Prepared files go to a folder of the caller's (the app's private,
// owner-only temporary folder in the app), named "transcribe-" and the
// SHA-256 of the given name in hex, ".wav": the name may come from a peer
// (a file id), so it never becomes a path part itself. Preparing the same
// name again replaces the file. A prepared file is the clear sound of a note
// that may have arrived sealed: it is written owner-only (0600), removed by
// its job as soon as the engine has read it, and at start-up.
//
// Thread safety: free functions over the file system, safe from any thread;
// they block for the length of the decode and never run on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

namespace kandro::speech {

inline constexpr int kSpeechRate = 16000;

// The prepared file's path for `name` in `folder`.
QString preparedAudioPath(const QString& folder, const QString& name);

// Prepares the note at `path` of media type `type` into `folder` (created
// when missing). Nothing when the recording cannot be read or decoded, or
// the file cannot be written.
std::optional<QString> prepareAudio(const QString& path, const QString& type, const QString& name,
                                    const QString& folder);

// The 16 kHz mono samples of `path` decoded as described above, without
// writing anything.
std::optional<std::vector<int16_t>> decodeForSpeech(const QString& path, const QString& type);

// A prepared file: written owner-only through a temporary name and renamed
// into place.
bool writeSpeechWav(const QString& path, const std::vector<int16_t>& samples);
// Removes every prepared file (and a half-written one) from `folder`.
void removePreparedAudio(const QString& folder);
// The samples of a prepared file; nothing when it is not one (16-bit PCM,
// one channel, 16 kHz).
std::optional<std::vector<int16_t>> readSpeechWav(const QString& path);

}  // namespace kandro::speech
