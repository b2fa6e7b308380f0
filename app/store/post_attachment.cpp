#include "app/store/post_attachment.h"

#include <utility>

namespace kandro::store {

std::shared_ptr<PostAttachment> PostAttachment::make(Uuid messageRowId, std::string roomId,
                                                     std::string fileId, std::int64_t index,
                                                     std::string mediaType) {
  auto a = std::make_shared<PostAttachment>();
  a->id_ = Uuid::random();
  a->messageRowId_ = messageRowId;
  a->roomId_ = std::move(roomId);
  a->fileId_ = std::move(fileId);
  a->index_ = index;
  a->mediaType_ = std::move(mediaType);
  a->stateRaw_ = "idle";
  return a;
}

std::shared_ptr<PostAttachment> PostAttachment::make(const MediaPayload& media, Uuid messageRowId,
                                                     std::string roomId, std::int64_t index) {
  auto a = make(messageRowId, std::move(roomId), media.fileId, index, media.type);
  a->setMime(media.mime);
  a->setSize(media.size);
  a->setWidth(media.w);
  a->setHeight(media.h);
  a->setDurationMs(media.durationMs);
  a->setThumb(media.thumb ? decodeBase64Strict(*media.thumb) : std::nullopt);
  return a;
}

const EntityInfo& PostAttachment::entity() {
  using M = PostAttachment;
  static const EntityInfo info{
      "PostAttachment",
      {
          column("id", &M::id_),
          column("messageRowId", &M::messageRowId_),
          column("roomId", &M::roomId_),
          column("fileId", &M::fileId_),
          column("index", &M::index_),
          column("mediaType", &M::mediaType_),
          column("mime", &M::mime_),
          column("size", &M::size_),
          column("width", &M::width_),
          column("height", &M::height_),
          column("durationMs", &M::durationMs_),
          column("thumb", &M::thumb_),
          column("filePath", &M::filePath_),
          column("stateRaw", &M::stateRaw_),
      },
      {{"PostAttachment_messageRowId", {"messageRowId"}}},
      [] { return std::shared_ptr<Model>(std::make_shared<PostAttachment>()); },
  };
  return info;
}

}  // namespace kandro::store
