// What the post composer derives from its draft each time it is drawn: the
// remaining-length counter (text counted in UTF-8 bytes as typed, before any
// trimming), whether more media may be attached and whether the draft may be
// previewed and so published.
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <QString>

namespace kandro::chat {

struct PostLimits {
  static constexpr int textBytes = 16000;
  // The counter shows above this many bytes.
  static constexpr int counterFrom = 15000;
  static constexpr int maxFiles = 10;
};

struct PostCounter {
  bool shown = false;
  int left = 0;       // 16,000 minus the bytes; below 0 when the text is too long
  bool over = false;  // drawn in red
  friend bool operator==(const PostCounter&, const PostCounter&) = default;
};

int utf8Bytes(const QString& text);

PostCounter postCounter(const QString& text);

// Fewer than 10 drafts, and for a message (not a post) no poll.
bool canAddMedia(int fileCount, bool isPost, bool hasPoll);

// Something to publish (text that is not blank, a file or a poll) within
// 16,000 bytes of text.
bool canPreview(const QString& text, int fileCount, bool hasPoll);

// The editor's poll button: polls allowed here, and for a message only
// while no file is attached.
bool offersPoll(bool pollsAllowed, bool isPost, int fileCount);

}  // namespace kandro::chat
