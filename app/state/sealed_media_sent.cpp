// MediaEvents: the record of a sealed media message this device has sent.
#include <nlohmann/json.hpp>

#include "app/state/media_events.h"
#include "app/store/media_payload.h"
#include "internal/json/json_reader.h"

namespace kandro::state {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

struct Sent {
  std::string peer;
  std::string messageId;
  store::MediaPayload media;
};

// Every key is required: {"peer", "body": {"media": {...}}, "message_id"}.
std::optional<Sent> decodeSent(const std::string& text) {
  // The SDK's document of one sent message.
  nlohmann::json j =
      kandro::json::parse(text, kandro::json::kDefaultLimits).value_or(nlohmann::json());
  if (!j.is_object()) return std::nullopt;
  auto peer = j.find("peer");
  auto body = j.find("body");
  auto id = j.find("message_id");
  if (peer == j.end() || !peer->is_string() || id == j.end() || !id->is_string()) {
    return std::nullopt;
  }
  if (body == j.end() || !body->is_object()) return std::nullopt;
  auto media = body->find("media");
  if (media == body->end()) return std::nullopt;
  auto decoded = store::decodeMediaPayload(*media);
  if (!decoded.ok()) return std::nullopt;
  return Sent{peer->get<std::string>(), id->get<std::string>(), std::move(*decoded)};
}

}  // namespace

void MediaEvents::recordSealedMediaSent(const std::string& json) {
  std::optional<Sent> sent = decodeSent(json);
  if (!sent || sent->peer.empty()) return;
  store::ChatPtr chat = context_.storage.chats().ensureChat(sent->peer);
  if (!chat) return;
  const store::MediaPayload& media = sent->media;
  std::optional<Date> expiry;
  if (media.expiresAt) {
    expiry = store::dateFromSeconds(static_cast<double>(*media.expiresAt) / 1000.0);
  }
  store::MessagePtr row = context_.storage.messages().message(chat->id(), sent->messageId);
  if (!row) row = context_.storage.messages().message(chat->id(), "upload-" + media.fileId);
  if (row) {
    if (media.key) row->setSealedMediaJSON(media.jsonString());
    if (expiry) row->setMediaExpiresAt(expiry);
  } else {
    const std::string selfId = context_.host.selfId();
    const bool isFile = media.type == "file";
    row = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), isFile ? Kind::fileNotif : Kind::media,
        selfId.empty() ? "me" : selfId, true, FileState::idle, context_.clock->now());
    row->setFileName(media.name);
    row->setFileSize(media.size);
    const std::optional<std::string> path = context_.storage.files().filePath(media.fileId);
    row->setFilePath(path);
    row->setFileId(media.fileId);
    if (path) row->setFileState(FileState::done);
    row->setMessageId(sent->messageId);
    if (!isFile) store::applyMedia(*row, media);
    row->setMediaMime(media.mime);
    row->setMediaExpiresAt(expiry);
    if (media.key) row->setSealedMediaJSON(media.jsonString());
    (void)context_.storage.messages().insertMessage(row, *chat, false);
  }
  // A failed save keeps the row pending; the store reports it and retries.
  context_.storage.saveChanges();
  reloadChats_();
}

}  // namespace kandro::state
