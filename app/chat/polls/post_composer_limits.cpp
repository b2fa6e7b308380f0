#include "app/chat/polls/post_composer_limits.h"

namespace kandro::chat {

int utf8Bytes(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

PostCounter postCounter(const QString& text) {
  const int bytes = utf8Bytes(text);
  PostCounter counter;
  counter.shown = bytes > PostLimits::counterFrom;
  counter.left = PostLimits::textBytes - bytes;
  counter.over = bytes > PostLimits::textBytes;
  return counter;
}

bool canAddMedia(int fileCount, bool isPost, bool hasPoll) {
  return fileCount < PostLimits::maxFiles && (isPost || !hasPoll);
}

bool canPreview(const QString& text, int fileCount, bool hasPoll) {
  const bool something = !text.trimmed().isEmpty() || fileCount > 0 || hasPoll;
  return something && utf8Bytes(text) <= PostLimits::textBytes;
}

bool offersPoll(bool pollsAllowed, bool isPost, int fileCount) {
  return pollsAllowed && (isPost || fileCount == 0);
}

}  // namespace kandro::chat
