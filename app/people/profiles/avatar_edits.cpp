#include "app/people/profiles/avatar_edits.h"

namespace kandro::profile {

bool hasAvatar(const ProfileDraft& draft) {
  return draft.avatar.has_value() || draft.avatarColor.has_value();
}

bool startsWithPngSignature(const QByteArray& bytes) {
  return bytes.startsWith(QByteArray::fromRawData("\x89PNG", 4));
}

void removeAvatar(ProfileDraft& draft) {
  draft.avatar.reset();
  draft.avatarColor.reset();
  draft.avatarEmoji.reset();
}

void applyCrop(ProfileDraft& draft, const QByteArray& picture) {
  draft.avatar = picture;
  draft.avatarColor.reset();
  draft.avatarEmoji.reset();
}

void applyEmoji(ProfileDraft& draft, const std::string& emoji, const std::string& color) {
  draft.avatar.reset();
  draft.avatarEmoji = emoji;
  draft.avatarColor = color;
}

void applyColor(ProfileDraft& draft, const std::string& color) {
  if (draft.avatar && startsWithPngSignature(*draft.avatar)) {
    draft.avatarColor = color;
    return;
  }
  draft.avatar.reset();
  draft.avatarEmoji.reset();
  draft.avatarColor = color;
}

void applyAnimated(ProfileDraft& draft, const QByteArray& gif) { applyCrop(draft, gif); }

}  // namespace kandro::profile
