// `MediaForwarding`: the forwards of media and file messages of
// `ChatViewModel`, owned by it. A media item the service still holds goes by
// reference (a forward document, nothing uploaded); anything else is sent
// again from the local copy, after a download of it when there is none yet.
// Forwards waiting for a download that ends without the file are dropped.
//
// Threads: main thread only, like its view model.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/store/storage_service.h"

namespace kandro::chat {

class ChatViewModel;

class MediaForwarding {
 public:
  // `vm` owns the forwarding and outlives it.
  explicit MediaForwarding(ChatViewModel& vm);

  // Forwards a media or file row by reference, or else by upload.
  void forwardMediaOrFile(const store::MessagePtr& row, const QString& to);
  // The forward document of a media row, or none when it cannot go by
  // reference.
  std::optional<std::string> forwardMedia(const store::KandroChatMessage& row, const QString& to);
  // Sends the row's local copy again, or queues the forward behind a
  // download of it; false when it cannot be done.
  bool forwardMediaByUpload(const store::MessagePtr& row, const QString& to);
  void finishMediaForward(const std::optional<std::string>& result, const store::Uuid& sourceId,
                          const QString& to);
  void resumeForwardsAwaitingDownload(const std::string& fileId);
  // A download that a forward waits for ended without the file: the forward
  // cannot run and is dropped.
  void dropAwaitingForwards(const std::string& fileId);
  // Peers waiting for a file's download, in the order asked.
  const std::map<std::string, std::vector<QString>>& forwardsAwaitingDownload() const {
    return forwardsAwaitingDownload_;
  }

 private:
  ChatViewModel& vm_;
  std::map<std::string, std::vector<QString>> forwardsAwaitingDownload_;
};

}  // namespace kandro::chat
