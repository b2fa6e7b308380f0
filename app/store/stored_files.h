// `StoredFiles`: files on disk and the file bookkeeping of message rows.
//
// A part of `StorageService`, reached as `storage.files()`. A stored path is
// outside input: a file is removed only when its path, resolved, lies inside
// one of the folders of `StorageOptions::fileRoots`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/store/stored_pointers.h"

namespace kandro::store {

class StoredFiles {
 public:
  explicit StoredFiles(StorageService& store) : store_(store) {}
  StoredFiles(const StoredFiles&) = delete;
  StoredFiles& operator=(const StoredFiles&) = delete;

  std::vector<MessagePtr> mediaMessages(const Uuid& chatId);
  std::vector<MessagePtr> mediaMessages(const std::string& fileId);
  std::vector<MessagePtr> fileMessages(const std::string& fileId);
  std::optional<std::string> filePath(const std::string& fileId);
  std::optional<std::string> sealedMediaJSON(const std::string& fileId);
  // Removes the message's file when no other row names it, and tells
  // `fileIdReleased` of its file id when no other row has that id.
  void deleteFileIfUnreferenced(const KandroChatMessage& message);
  std::optional<Uuid> setFileState(const std::string& fileId, KandroChatMessage::FileState state);
  void setFileDownloaded(const std::string& fileId, const std::string& path);
  void setMessageId(const std::string& fileId, const std::string& wireId);
  // Where a stored media path's file is now, or no value.
  std::optional<std::filesystem::path> resolveMediaPath(const std::optional<std::string>& path);
  // Removes a file named by a stored path, only inside the file roots.
  void removeOwnedFile(const std::filesystem::path& path) const;

 private:
  void releaseFileIdIfUnreferenced(const KandroChatMessage& message);
  bool isInsideFileRoots(const std::filesystem::path& path) const;
  std::filesystem::path resolvedOrStored(const std::string& stored);

  StorageService& store_;
};

}  // namespace kandro::store
