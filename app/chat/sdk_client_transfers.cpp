#include "app/chat/sdk_client_transfers.h"

namespace kandro::chat {

bool SdkClientTransfers::sendFileWithID(const QString& path, const QString& peer,
                                        const QString& fileId) {
  return client_.transfers().sendFileWithID(path, peer, fileId);
}

bool SdkClientTransfers::sendMedia(const QString& peer, const QString& path,
                                   const store::MediaPayload& payload) {
  return client_.transfers().sendMedia(peer, path, payload);
}

std::optional<std::string> SdkClientTransfers::forwardMedia(const std::string& to,
                                                            const std::string& forwardJSON) {
  return client_.transfers().forwardMedia(to, forwardJSON);
}

int SdkClientTransfers::downloadFile(const std::string& fileId) {
  return client_.transfers().downloadFile(fileId);
}

int SdkClientTransfers::downloadMedia(const std::string& fileId, const std::string& mediaType) {
  return client_.transfers().downloadMedia(fileId, mediaType);
}

int SdkClientTransfers::downloadChannelMedia(const std::string& channelId,
                                             const std::string& fileId) {
  return client_.transfers().downloadChannelMedia(channelId, fileId);
}

int SdkClientTransfers::downloadSealedMedia(const std::string& blockJSON) {
  return client_.transfers().downloadSealedMedia(blockJSON);
}

int SdkClientTransfers::cancelDownload(const std::string& fileId) {
  return client_.transfers().cancelDownload(fileId);
}

int SdkClientTransfers::cancelUpload(const std::string& fileId) {
  return client_.transfers().cancelUpload(fileId);
}

bool SdkClientTransfers::sendDiagnosticLog(const QString& path) {
  return client_.transfers().sendDiagnosticLog(path);
}

}  // namespace kandro::chat
