// GroupMessages: channel posts as they arrive. A post is stored once per wire
// id, as one post row with its formatting, its poll and one attachment row
// per media item; events that came before the post are applied to it.
//
// A repeated wire id refreshes only a row of the same sender: the echo of an
// own post takes the service's sequence number and time and loses its
// pending mark; anyone else's notice under a known id changes nothing. Media
// items become attachment rows only when their kind is one of the media
// folders and their file id is a plain name, since both later name the
// downloaded file's place on disk.
#include "app/client/callback_payloads.h"
#include "app/groups/group_messages.h"
#include "app/groups/group_service.h"
#include "app/media/prep/media_folders.h"
#include "app/store/post_attachment.h"
#include "app/store/post_records.h"

namespace kandro::groups {

std::optional<store::PostBody> GroupMessages::decodePostBody(const std::string& body) {
  return store::decodePostEnvelope(body);
}

bool GroupMessages::sameAuthor(const store::Chat& chat, const store::KandroChatMessage& row,
                               const std::string& sender) const {
  if (row.senderKandroId() == sender) return true;
  // An own post of a channel is stored under the channel's id, and an own
  // group post as outgoing; the wire names the own user for both.
  const std::string me = context_.selfId();
  if (me.empty() || sender != me) return false;
  return row.isOutgoing() || row.senderKandroId() == chat.peerKandroId();
}

store::MessagePtr GroupMessages::handlePost(store::Chat& chat, const app::GroupNotice& notice,
                                            const std::string& sender, store::Date date) {
  if (!notice.messageId || !notice.body) return nullptr;
  auto post = decodePostBody(*notice.body);
  if (!post) return nullptr;
  const std::string& wireId = *notice.messageId;
  const std::uint64_t seq = notice.seq.value_or(0);

  if (store::MessagePtr existing = context_.storage.messages().message(chat.id(), wireId)) {
    if (!sameAuthor(chat, *existing, sender)) return nullptr;
    existing->setPendingSince(std::nullopt);
    if (seq != 0) {
      existing->setSeq(static_cast<std::int64_t>(seq));
      existing->setTimestamp(date);
    }
    if (!existing->pollJSON() && post->poll) existing->setPollJSON(store::pollText(*post->poll));
    return nullptr;
  }
  if (context_.storage.events().deletionInfo(wireId, sender)) return nullptr;

  const std::string me = context_.selfId();
  const bool outgoing = chat.kind() == store::ChatKind::group && !me.empty() && sender == me;
  auto row = store::KandroChatMessage::make(
      store::Uuid::random(), chat.id(), store::KandroChatMessage::MessageKind::post, sender,
      outgoing, store::KandroChatMessage::FileState::idle, date);
  row->setBody(post->text.value_or(std::string()));
  row->setMessageId(wireId);
  if (seq != 0) row->setSeq(static_cast<std::int64_t>(seq));
  if (post->entities && !post->entities->empty()) {
    row->setEntities(*post->entities);
  }
  if (post->poll) row->setPollJSON(store::pollText(*post->poll));
  context_.storage.context().insert(row);

  const std::vector<store::MediaPayload> media =
      post->media.value_or(std::vector<store::MediaPayload>{});
  for (std::size_t i = 0; i < media.size(); ++i) {
    const store::MediaPayload& item = media[i];
    if (item.fileId.empty()) continue;
    if (!media::isMediaKind(item.type) || !media::isSafeFileIdPart(item.fileId)) {
      context_.log("post " + wireId + ": attachment " + std::to_string(i) +
                   " refused: unsupported media type or file id");
      continue;
    }
    context_.storage.context().insert(store::PostAttachment::make(
        item, row->id(), chat.peerKandroId(), static_cast<std::int64_t>(i)));
  }
  context_.storage.events().applyStoredEvents(*row, me);
  return row;
}

}  // namespace kandro::groups
