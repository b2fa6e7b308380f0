// `StoredPosts`: the media rows (attachments) of channel posts.
//
// A part of `StorageService`, reached as `storage.posts()`.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/store/stored_pointers.h"

namespace kandro::store {

class StoredPosts {
 public:
  explicit StoredPosts(StorageService& store) : store_(store) {}
  StoredPosts(const StoredPosts&) = delete;
  StoredPosts& operator=(const StoredPosts&) = delete;

  bool syncPostAttachments(const KandroChatMessage& post, const std::string& mediaJSON);
  std::vector<AttachmentPtr> postAttachments(const KandroChatMessage& post);
  // The attachments of the posts with these row ids in the room, by post,
  // each list in attachment order.
  std::map<Uuid, std::vector<AttachmentPtr>> postAttachments(const std::string& roomId,
                                                             const std::set<Uuid>& messageRowIds);
  void deletePostAttachments(const KandroChatMessage& message);
  // The first attachment row of the file; none for an empty id.
  AttachmentPtr postAttachment(const std::string& fileId);

 private:
  StorageService& store_;
};

}  // namespace kandro::store
