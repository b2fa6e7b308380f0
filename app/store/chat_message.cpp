#include "app/store/chat_message.h"

#include <array>
#include <utility>

#include "app/store/schema_history.h"
#include "app/store/text_entity_json.h"

namespace kandro::store {
namespace {

constexpr std::array<std::pair<KandroChatMessage::MessageKind, std::string_view>, 6> kKinds{{
    {KandroChatMessage::MessageKind::text, "text"},
    {KandroChatMessage::MessageKind::fileNotif, "fileNotif"},
    {KandroChatMessage::MessageKind::fileReady, "fileReady"},
    {KandroChatMessage::MessageKind::media, "media"},
    {KandroChatMessage::MessageKind::post, "post"},
    {KandroChatMessage::MessageKind::system, "system"},
}};

constexpr std::array<std::pair<KandroChatMessage::FileState, std::string_view>, 4> kStates{{
    {KandroChatMessage::FileState::idle, "idle"},
    {KandroChatMessage::FileState::downloading, "downloading"},
    {KandroChatMessage::FileState::uploaded, "uploaded"},
    {KandroChatMessage::FileState::done, "done"},
}};

// Age in seconds below which an own message may still be edited.
constexpr double kEditWindowSeconds = 86400.0;

}  // namespace

std::string_view KandroChatMessage::rawValue(MessageKind k) {
  for (const auto& [kind, raw] : kKinds) {
    if (kind == k) return raw;
  }
  return {};
}

std::string_view KandroChatMessage::rawValue(FileState s) {
  for (const auto& [state, raw] : kStates) {
    if (state == s) return raw;
  }
  return {};
}

std::optional<KandroChatMessage::MessageKind> KandroChatMessage::messageKindFromRaw(
    std::string_view raw) {
  for (const auto& [kind, text] : kKinds) {
    if (text == raw) return kind;
  }
  return std::nullopt;
}

std::optional<KandroChatMessage::FileState> KandroChatMessage::fileStateFromRaw(
    std::string_view raw) {
  for (const auto& [state, text] : kStates) {
    if (text == raw) return state;
  }
  return std::nullopt;
}

void KandroChatMessage::setKind(MessageKind k) {
  kindRaw_ = std::string(rawValue(k));
  didChange("kind");
}

void KandroChatMessage::setFileState(FileState s) {
  fileStateRaw_ = std::string(rawValue(s));
  didChange("fileState");
}

void KandroChatMessage::setEntities(const std::vector<TextEntity>& entities) {
  if (entities.empty()) return setEntitiesJSON(std::nullopt);
  setEntitiesJSON(encodeTextEntities(entities));
}

std::shared_ptr<KandroChatMessage> KandroChatMessage::make(Uuid id, Uuid chatId, MessageKind kind,
                                                           std::string senderKandroId,
                                                           bool isOutgoing, FileState fileState,
                                                           Date timestamp) {
  auto m = std::shared_ptr<KandroChatMessage>(new KandroChatMessage());
  m->id_ = id;
  m->chatId_ = chatId;
  m->kindRaw_ = std::string(rawValue(kind));
  m->senderKandroId_ = std::move(senderKandroId);
  m->isOutgoing_ = isOutgoing;
  m->fileStateRaw_ = std::string(rawValue(fileState));
  m->timestamp_ = timestamp;
  return m;
}

bool KandroChatMessage::canEdit(bool managesChannel, Date currentTime) const {
  const auto k = kind();
  const bool editableMedia =
      k == MessageKind::media && (mediaType_ == "photo" || mediaType_ == "video");
  if (k != MessageKind::text && !editableMedia) {
    if (!managesChannel) return false;
    if (k != MessageKind::post) return false;
  }
  if (!isOutgoing_ && !managesChannel) return false;
  if (forwardedOriginalMessageId_) return false;
  if (!messageId_) return false;
  if (managesChannel) return true;
  return currentTime < editWindowEnd(timestamp_);
}

Date KandroChatMessage::editWindowEnd(Date timestamp) {
  return timestamp + Seconds(kEditWindowSeconds);
}

const EntityInfo& KandroChatMessage::entity() {
  using M = KandroChatMessage;
  static const EntityInfo info{
      "KandroChatMessage",
      {
          column("id", &M::id_),
          column("chatId", &M::chatId_),
          column("kind", &M::kindRaw_),
          column("senderKandroId", &M::senderKandroId_),
          column("isOutgoing", &M::isOutgoing_),
          column("body", &M::body_),
          column("fileName", &M::fileName_),
          column("fileSize", &M::fileSize_),
          column("filePath", &M::filePath_),
          column("fileId", &M::fileId_),
          column("fileState", &M::fileStateRaw_),
          column("timestamp", &M::timestamp_),
          column("messageId", &M::messageId_),
          column("forwardedOriginalMessageId", &M::forwardedOriginalMessageId_),
          column("forwardedOriginalSenderId", &M::forwardedOriginalSenderId_),
          column("forwardedOriginalSenderName", &M::forwardedOriginalSenderName_),
          column("forwardedBatchId", &M::forwardedBatchId_),
          column("forwardedOriginalTimestamp", &M::forwardedOriginalTimestamp_),
          column("editedAt", &M::editedAt_),
          column("pendingSince", &M::pendingSince_),
          column("mediaType", &M::mediaType_),
          column("mediaMime", &M::mediaMime_),
          column("mediaWidth", &M::mediaWidth_),
          column("mediaHeight", &M::mediaHeight_),
          column("mediaDurationMs", &M::mediaDurationMs_),
          column("mediaThumb", &M::mediaThumb_),
          column("mediaExpiresAt", &M::mediaExpiresAt_),
          column("quotedJSON", &M::quotedJSON_),
          column("seq", &M::seq_),
          column("entitiesJSON", &M::entitiesJSON_),
          column("mediaSpoiler", &M::mediaSpoiler_),
          column("mediaStore", &M::mediaStore_),
          column("systemKind", &M::systemKind_),
          column("forwardedOriginalChatId", &M::forwardedOriginalChatId_),
          column("forwardedOriginalChatName", &M::forwardedOriginalChatName_),
          column("pointerState", &M::pointerState_),
          column("pointerJSON", &M::pointerJSON_),
          column("reactionCountsJSON", &M::reactionCountsJSON_),
          column("myReactionsJSON", &M::myReactionsJSON_),
          column("pollJSON", &M::pollJSON_),
          column("voteCountsJSON", &M::voteCountsJSON_),
          column("myVotesJSON", &M::myVotesJSON_),
          column("sealedMediaJSON", &M::sealedMediaJSON_),
          column("sendFailure", &M::sendFailure_),
          column("actionsJSON", &M::actionsJSON_),
      },
      {
          // Paging a chat's history by time.
          {kMessageTimeIndexName, {"chatId", "timestamp"}},
          // Look-ups by wire id and by file id.
          {"KandroChatMessage_messageId", {"messageId"}},
          {"KandroChatMessage_fileId", {"fileId"}},
          // The passes over files after a start (uploads cut short, media
          // to fetch, kept and moved): by where a file is and its state,
          // without reading the texts.
          {"KandroChatMessage_filePath_mediaType", {"filePath", "mediaType"}},
          {"KandroChatMessage_fileState", {"fileState"}},
      },
      [] { return std::shared_ptr<Model>(new KandroChatMessage()); },
  };
  return info;
}

}  // namespace kandro::store
