// Sealed downloads: the key and name of a sealed item are kept under its file
// id until the download completes, which then opens the sealed stream.
#include "sdk/client/files/files.h"
#include "sdk/client/files/sealed_media_record.h"

namespace kandro::client {

Status Files::DownloadSealedMedia(const std::string& fileID, const std::string& mediaType,
                                  std::vector<uint8_t> key, const std::string& name) {
  if (key.size() != kFileKeySize) return errors::make("e2ee: a sealed file's key is 32 bytes");
  {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.sealedDownloads[fileID] =
        SealedDownload{std::move(key), name.empty() ? fileID : name};
  }
  Status s = download(fileID, mediaType, "");
  if (!s.ok()) {
    std::unique_lock lk(fileManager_.tablesMu);
    fileManager_.sealedDownloads.erase(fileID);
  }
  return s;
}

}  // namespace kandro::client
