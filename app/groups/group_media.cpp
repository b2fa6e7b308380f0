// GroupMessages: pictures, videos, voice and video notes, stickers, GIFs and
// files posted in a group or channel. Each becomes one row per wire file id:
// a media row, a file notice, or for a sealed file of an encrypted group a
// file notice that keeps the file's key. Later copies (a re-sent notice, a
// history page, the echo of the own upload) only give that row the
// service's sequence number and time, and only a copy of the row's own
// sender does. The download itself is the chat view model's, started
// through `onMediaArrived` as for a direct chat.
#include "app/client/callback_payloads.h"
#include "app/groups/group_messages.h"
#include "app/groups/group_service.h"
#include "app/store/media_payload.h"

namespace kandro::groups {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

std::optional<store::Date> expiryOf(const store::MediaPayload& media) {
  if (!media.expiresAt) return std::nullopt;
  return store::dateFromSeconds(static_cast<double>(*media.expiresAt) / 1000.0);
}

}  // namespace

void GroupMessages::handleMedia(const std::string& kind, store::Chat& chat,
                                const app::GroupNotice& notice, const std::string& sender,
                                store::Date date, bool replay) {
  if (!notice.messageId || !notice.body) return;
  auto decoded = app::decodeMessageEventBody(*notice.body);
  if (!decoded.ok()) return;
  const std::string me = context_.selfId();
  const bool outgoing = chat.kind() == store::ChatKind::group && !me.empty() && sender == me;
  const std::optional<store::MediaPayload> media =
      kind == "media" ? decoded->media : std::optional<store::MediaPayload>();
  const std::optional<app::MessageEventPayload::File> file =
      kind == "file" ? decoded->file : std::optional<app::MessageEventPayload::File>();
  if (!media && !file) return;
  const bool sealed = notice.e2e == std::optional<bool>(true) && media && media->key;
  const std::string wireFileId = media ? media->fileId : file->fileId;
  if (wireFileId.empty()) return;

  store::MessagePtr row = context_.storage.messages().message(chat.id(), wireFileId);
  if (!row && file && outgoing && context_.hooks.ownFileCard) {
    row = context_.hooks.ownFileCard(wireFileId, file->filename.value_or(std::string()), chat);
  }
  if (row) {
    const std::uint64_t seq = notice.seq.value_or(0);
    if (seq == 0 || !sameAuthor(chat, *row, sender)) return;
    row->setSeq(static_cast<std::int64_t>(seq));
    row->setPendingSince(std::nullopt);
    row->setTimestamp(date);
    if (!row->messageId() && row->fileId() != std::optional<std::string>(wireFileId)) {
      row->setMessageId(wireFileId);
    }
    return;
  }
  if (context_.storage.events().deletionInfo(*notice.messageId, sender)) return;

  const bool sealedFile = sealed && media->type == "file";
  auto stored = store::KandroChatMessage::make(store::Uuid::random(), chat.id(),
                                               media && !sealedFile ? Kind::media : Kind::fileNotif,
                                               sender, outgoing, FileState::idle, date);
  stored->setFileId(wireFileId);
  if (sealedFile) {
    stored->setFileName(media->name.value_or(wireFileId));
    stored->setFileSize(media->size);
    stored->setMediaMime(media->mime);
    stored->setMessageId(wireFileId);
  } else if (media) {
    stored->setFileSize(media->size);
    stored->setMessageId(wireFileId);
    store::applyMedia(*stored, *media);
  } else {
    stored->setFileName(file->filename.value_or("file"));
    stored->setFileSize(file->size.value_or(0));
  }
  if (notice.seq.value_or(0) != 0) stored->setSeq(static_cast<std::int64_t>(*notice.seq));
  if (sealed) {
    // Only a sealed row keeps the key and name: its download opens the file
    // with them. Anyone else's descriptor keeps neither.
    stored->setSealedMediaJSON(media->jsonString());
    stored->setMediaExpiresAt(expiryOf(*media));
  }
  context_.storage.context().insert(stored);
  noteActivity(chat, *stored, replay);
  if (stored->kind() == Kind::media &&
      groups_.sync().pagingHistory().count(chat.peerKandroId()) == 0 &&
      context_.hooks.onMediaArrived) {
    context_.hooks.onMediaArrived(stored);
  }
}

}  // namespace kandro::groups
