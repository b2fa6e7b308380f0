// `KandroChatMessage`: the stored row of one entry of a chat's history.
//
// Rows point at their chat by `chatId` (a `Chat` id) and are named on the wire
// by `messageId`, or for file rows by `fileId`. `kind` and `fileState` are kept
// as their raw texts: a text outside the known raw values reads back unchanged
// and has no case (`kind()` / `fileState()` give no value), so nothing is lost
// from a row written by another version.
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/model.h"
#include "app/store/predicate.h"
#include "app/store/text_entity.h"

namespace kandro::store {

class KandroChatMessage final : public Model {
 public:
  enum class MessageKind { text, fileNotif, fileReady, media, post, system };
  enum class FileState { idle, downloading, uploaded, done };

  static std::string_view rawValue(MessageKind k);
  static std::string_view rawValue(FileState s);
  static std::optional<MessageKind> messageKindFromRaw(std::string_view raw);
  static std::optional<FileState> fileStateFromRaw(std::string_view raw);

  // A row with the attributes every creator sets; optional attributes start
  // with no value.
  static std::shared_ptr<KandroChatMessage> make(Uuid id, Uuid chatId, MessageKind kind,
                                                 std::string senderKandroId, bool isOutgoing,
                                                 FileState fileState, Date timestamp);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  // Whether the user may still edit the message: `managesChannel` is true when
  // the user owns or administers the channel holding it.
  bool canEdit(bool managesChannel, Date currentTime) const;
  // When the edit window of an own message stamped `timestamp` closes (outside
  // channels that the user manages, whose posts stay editable).
  static Date editWindowEnd(Date timestamp);

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(Uuid, chatId, setChatId);

 public:
  std::optional<MessageKind> kind() const { return messageKindFromRaw(kindRaw_); }
  const std::string& kindRaw() const { return kindRaw_; }
  void setKind(MessageKind k);

  KANDRO_STORE_ATTR(std::string, senderKandroId, setSenderKandroId);
  KANDRO_STORE_ATTR(bool, isOutgoing, setIsOutgoing);
  KANDRO_STORE_ATTR(std::optional<std::string>, body, setBody);
  KANDRO_STORE_ATTR(std::optional<std::string>, fileName, setFileName);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, fileSize, setFileSize);
  KANDRO_STORE_ATTR(std::optional<std::string>, filePath, setFilePath);
  KANDRO_STORE_ATTR(std::optional<std::string>, fileId, setFileId);

 public:
  std::optional<FileState> fileState() const { return fileStateFromRaw(fileStateRaw_); }
  const std::string& fileStateRaw() const { return fileStateRaw_; }
  void setFileState(FileState s);

  KANDRO_STORE_ATTR(Date, timestamp, setTimestamp);
  KANDRO_STORE_ATTR(std::optional<std::string>, messageId, setMessageId);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedOriginalMessageId,
                    setForwardedOriginalMessageId);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedOriginalSenderId,
                    setForwardedOriginalSenderId);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedOriginalSenderName,
                    setForwardedOriginalSenderName);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedBatchId, setForwardedBatchId);
  KANDRO_STORE_ATTR(std::optional<Date>, forwardedOriginalTimestamp, setForwardedOriginalTimestamp);
  KANDRO_STORE_ATTR(std::optional<Date>, editedAt, setEditedAt);
  KANDRO_STORE_ATTR(std::optional<Date>, pendingSince, setPendingSince);
  KANDRO_STORE_ATTR(std::optional<std::string>, mediaType, setMediaType);
  KANDRO_STORE_ATTR(std::optional<std::string>, mediaMime, setMediaMime);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, mediaWidth, setMediaWidth);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, mediaHeight, setMediaHeight);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, mediaDurationMs, setMediaDurationMs);
  KANDRO_STORE_ATTR(std::optional<Bytes>, mediaThumb, setMediaThumb);
  KANDRO_STORE_ATTR(std::optional<Date>, mediaExpiresAt, setMediaExpiresAt);
  KANDRO_STORE_ATTR(std::optional<std::string>, quotedJSON, setQuotedJSON);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, seq, setSeq);
  KANDRO_STORE_ATTR(std::optional<std::string>, entitiesJSON, setEntitiesJSON);

 public:
  // Keeps the formatting of `body` as its JSON text (text_entity_json.h);
  // an empty list leaves the row without any.
  void setEntities(const std::vector<TextEntity>& entities);

  KANDRO_STORE_ATTR(std::optional<bool>, mediaSpoiler, setMediaSpoiler);
  KANDRO_STORE_ATTR(std::optional<std::string>, mediaStore, setMediaStore);
  KANDRO_STORE_ATTR(std::optional<std::string>, systemKind, setSystemKind);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedOriginalChatId,
                    setForwardedOriginalChatId);
  KANDRO_STORE_ATTR(std::optional<std::string>, forwardedOriginalChatName,
                    setForwardedOriginalChatName);
  KANDRO_STORE_ATTR(std::optional<std::string>, pointerState, setPointerState);
  KANDRO_STORE_ATTR(std::optional<std::string>, pointerJSON, setPointerJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, reactionCountsJSON, setReactionCountsJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, myReactionsJSON, setMyReactionsJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, pollJSON, setPollJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, voteCountsJSON, setVoteCountsJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, myVotesJSON, setMyVotesJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, sealedMediaJSON, setSealedMediaJSON);
  KANDRO_STORE_ATTR(std::optional<std::string>, sendFailure, setSendFailure);
  KANDRO_STORE_ATTR(std::optional<std::string>, actionsJSON, setActionsJSON);

 private:
  std::string kindRaw_;
  std::string fileStateRaw_;
};

// Typed columns for fetch descriptors.
namespace message_col {
using E = KandroChatMessage;
inline const Col<E, Uuid> id{"id"};
inline const Col<E, Uuid> chatId{"chatId"};
inline const Col<E, std::string> kind{"kind"};
inline const Col<E, bool> isOutgoing{"isOutgoing"};
inline const Col<E, std::optional<std::string>> filePath{"filePath"};
inline const Col<E, std::optional<std::string>> fileId{"fileId"};
inline const Col<E, Date> timestamp{"timestamp"};
inline const Col<E, std::optional<std::string>> messageId{"messageId"};
inline const Col<E, std::optional<std::int64_t>> seq{"seq"};
// The order rows were stored in.
inline const Col<E, std::int64_t> rowKey{kRowKeyColumn};
inline const Col<E, std::optional<std::string>> mediaType{"mediaType"};
inline const Col<E, std::optional<std::string>> sealedMediaJSON{"sealedMediaJSON"};
inline const Col<E, std::string> fileState{"fileState"};
}  // namespace message_col

}  // namespace kandro::store
