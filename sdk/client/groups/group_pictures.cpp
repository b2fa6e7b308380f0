// Pictures of encrypted groups: sealed under a key of their own that only
// the card holds, stored on the service by revision, and opened by members
// with the key from the card. A picture-less avatar is a colour and an emoji
// in the card.
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/file_io.h"
#include "pkg/e2ee/file_stream.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/group_keys_record.h"

namespace kandro::client {

namespace {

constexpr size_t kPictureKeySize = 32;

// The file id a group's picture is sealed for: a picture of one group does
// not open as another's.
std::string pictureFileID(const std::string& group) { return "group-avatar:" + group; }

}  // namespace

Status Groups::SetGroupPicture(const std::string& group, std::span<const uint8_t> picture) {
  if (!EncryptedGroupsSupported()) return ErrEncryptedGroupsUnavailable;
  auto card = currentCard(group);
  if (!card.ok()) return card.error();
  std::vector<uint8_t> key(kPictureKeySize);
  if (Status s = e2ee::randomBytes(key); !s.ok()) return s;
  e2ee::SpanReaderAt plain(picture);
  auto sealer =
      e2ee::SealFile(plain, static_cast<int64_t>(picture.size()), key, pictureFileID(group), 0);
  if (!sealer.ok()) return sealer.error();
  frame::GroupOpPayload req;
  req.Op = "avatar";
  req.RoomID = group;
  if (Status s = e2ee::readAll(*sealer, req.AvatarData); !s.ok()) return s;
  auto reply = GroupOp(std::move(req));
  if (!reply.err.ok()) return reply.err;
  if (!reply.value.Avatar) return errors::format("picture not stored: {}", reply.value.Error);
  card->Avatar = GroupCardAvatar{reply.value.Avatar->Rev, e2ee::Bytes(std::move(key))};
  return SetGroupCard(group, *card);
}

Status Groups::SetGroupPictureStyle(const std::string& group, const std::string& color,
                                    const std::string& emoji) {
  if (!EncryptedGroupsSupported()) return ErrEncryptedGroupsUnavailable;
  auto card = currentCard(group);
  if (!card.ok()) return card.error();
  if (card->Avatar) {
    frame::GroupOpPayload req;
    req.Op = "avatar";
    req.RoomID = group;
    req.ClearAvatar = true;
    auto reply = GroupOp(std::move(req));
    if (!reply.err.ok()) return reply.err;
  }
  card->Color = color;
  card->Emoji = emoji;
  card->Avatar.reset();
  return SetGroupCard(group, *card);
}

Result<std::vector<uint8_t>> Groups::OpenGroupPicture(const std::string& group,
                                                      std::string_view sealedCard,
                                                      std::span<const uint8_t> sealedPicture) {
  auto [card, opened] = OpenGroupCard(group, sealedCard);
  if (!opened || !card.Avatar) return ErrNoGroupEpoch;
  e2ee::SpanReader sealed(sealedPicture);
  e2ee::VectorWriter out;
  if (Status s = e2ee::OpenFile(out, sealed, card.Avatar->Key.span(), pictureFileID(group));
      !s.ok()) {
    return s;
  }
  return std::move(out.bytes());
}

}  // namespace kandro::client
