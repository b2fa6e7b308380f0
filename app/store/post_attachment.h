// `PostAttachment`: the stored row of one media item of a channel post.
//
// Rows point at their post by `messageRowId` (the post's `KandroChatMessage`
// id). `stateRaw` is one of the transfer-state texts "idle", "downloading",
// "uploaded", "done".
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/store/media_payload.h"
#include "app/store/model.h"
#include "app/store/predicate.h"

namespace kandro::store {

class PostAttachment final : public Model {
 public:
  // A new row in the state "idle" with a fresh random `id`.
  static std::shared_ptr<PostAttachment> make(Uuid messageRowId, std::string roomId,
                                              std::string fileId, std::int64_t index,
                                              std::string mediaType);
  // A new row from one media record of a post: mime, size, width, height,
  // duration and thumbnail (strict base64; dropped when it does not decode)
  // come from the record; the state is "idle" and there is no path.
  static std::shared_ptr<PostAttachment> make(const MediaPayload& media, Uuid messageRowId,
                                              std::string roomId, std::int64_t index);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(Uuid, messageRowId, setMessageRowId);
  KANDRO_STORE_ATTR(std::string, roomId, setRoomId);
  KANDRO_STORE_ATTR(std::string, fileId, setFileId);
  KANDRO_STORE_ATTR(std::int64_t, index, setIndex);
  KANDRO_STORE_ATTR(std::string, mediaType, setMediaType);
  KANDRO_STORE_ATTR(std::optional<std::string>, mime, setMime);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, size, setSize);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, width, setWidth);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, height, setHeight);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, durationMs, setDurationMs);
  KANDRO_STORE_ATTR(std::optional<Bytes>, thumb, setThumb);
  KANDRO_STORE_ATTR(std::optional<std::string>, filePath, setFilePath);
  KANDRO_STORE_ATTR(std::string, stateRaw, setStateRaw);
};

namespace attachment_col {
using E = PostAttachment;
inline const Col<E, Uuid> messageRowId{"messageRowId"};
inline const Col<E, std::string> roomId{"roomId"};
inline const Col<E, std::string> fileId{"fileId"};
inline const Col<E, std::int64_t> index{"index"};
}  // namespace attachment_col

}  // namespace kandro::store
