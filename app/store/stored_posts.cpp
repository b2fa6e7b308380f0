// StoredPosts: the media rows of channel posts.
#include <map>
#include <set>

#include "app/store/storage_service.h"

namespace kandro::store {

std::vector<AttachmentPtr> StoredPosts::postAttachments(const KandroChatMessage& post) {
  FetchDescriptor<PostAttachment> d;
  d.predicate = attachment_col::messageRowId == post.id();
  d.sortBy = {attachment_col::index.ascending()};
  return store_.context().fetch(d).valueOr({});
}

std::map<Uuid, std::vector<AttachmentPtr>> StoredPosts::postAttachments(
    const std::string& roomId, const std::set<Uuid>& messageRowIds) {
  std::map<Uuid, std::vector<AttachmentPtr>> out;
  if (messageRowIds.empty()) return out;
  FetchDescriptor<PostAttachment> d;
  d.predicate = attachment_col::messageRowId.in(messageRowIds) && attachment_col::roomId == roomId;
  d.sortBy = {attachment_col::index.ascending()};
  for (AttachmentPtr& a : store_.context().fetch(d).valueOr({})) {
    out[a->messageRowId()].push_back(std::move(a));
  }
  return out;
}

AttachmentPtr StoredPosts::postAttachment(const std::string& fileId) {
  if (fileId.empty()) return nullptr;
  FetchDescriptor<PostAttachment> d;
  d.predicate = attachment_col::fileId == fileId;
  d.fetchLimit = 1;
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return nullptr;
  return rows->front();
}

void StoredPosts::deletePostAttachments(const KandroChatMessage& message) {
  if (message.kind() != KandroChatMessage::MessageKind::post) return;
  for (const AttachmentPtr& a : postAttachments(message)) {
    if (a->filePath())
      store_.files().removeOwnedFile(
          store_.files().resolveMediaPath(a->filePath()).value_or(*a->filePath()));
    store_.context().remove(a);
  }
}

bool StoredPosts::syncPostAttachments(const KandroChatMessage& post, const std::string& mediaJSON) {
  auto decoded = decodeMediaList(mediaJSON);
  if (!decoded.ok()) return false;
  std::vector<MediaPayload> items;
  for (auto& m : *decoded) {
    if (!m.fileId.empty()) items.push_back(std::move(m));
  }
  std::vector<AttachmentPtr> existing = postAttachments(post);

  bool same = existing.size() == items.size();
  for (std::size_t i = 0; same && i < items.size(); ++i) {
    same = existing[i]->fileId() == items[i].fileId;
  }
  if (same) return false;

  std::map<std::string, AttachmentPtr> byFileId;
  for (const AttachmentPtr& a : existing) byFileId.emplace(a->fileId(), a);
  std::set<std::string> wanted;
  for (const MediaPayload& m : items) wanted.insert(m.fileId);

  for (const AttachmentPtr& a : existing) {
    if (wanted.count(a->fileId()) != 0) continue;
    if (auto path = store_.files().resolveMediaPath(a->filePath()))
      store_.files().removeOwnedFile(*path);
    store_.context().remove(a);
  }

  ChatPtr chat = store_.chats().chat(post.chatId());
  const std::string roomId = chat ? chat->peerKandroId() : std::string();
  for (std::size_t p = 0; p < items.size(); ++p) {
    const auto position = static_cast<std::int64_t>(p);
    if (auto it = byFileId.find(items[p].fileId); it != byFileId.end()) {
      it->second->setIndex(position);
    } else {
      store_.context().insert(PostAttachment::make(items[p], post.id(), roomId, position));
    }
  }
  return true;
}

}  // namespace kandro::store
