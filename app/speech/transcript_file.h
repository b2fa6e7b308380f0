// A finished transcription on disk, next to the note it was made from, so
// that a reopened chat shows the text again without recognizing anew.
//
// The file is one JSON object with the string members "text" and "language",
// in the media folder of the note's media type, named after the note's file
// id and ".transcript.json". Both come from a peer: the type must be one of
// the media kinds and a file id that is not a plain name (1 to 64 letters,
// digits, "_" or "-") is replaced by its SHA-256 in hex, so that no file id
// reaches outside the folder. A note of any other type has no transcript
// file.
//
// Thread safety: free functions over the file system, safe from any thread.
// Saving replaces the file atomically, so a reader never sees half of one.
#pragma once

#include <optional>

#include <QString>

namespace kandro::speech {

struct Transcript {
  QString text;
  QString language;  // BCP-47
  friend bool operator==(const Transcript&, const Transcript&) = default;
};

// The transcript file of the note; empty when `type` is no media kind.
QString transcriptURL(const QString& type, const QString& fileId);
// Writes the transcript, replacing an earlier one; failures are silent.
void saveTranscript(const Transcript& transcript, const QString& type, const QString& fileId);
// The saved transcript; nothing when the file is missing or unreadable, or a
// member is missing or not a string.
std::optional<Transcript> loadTranscript(const QString& type, const QString& fileId);

}  // namespace kandro::speech
