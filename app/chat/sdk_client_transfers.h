// `SdkClientTransfers`: the session's file transfers through the client wrapper's transfers part.
//
// Thread safety: as `ChatClientTransfers`; the wrapper is safe from any thread.
#pragma once

#include "app/chat/chat_client_transfers.h"
#include "app/client/kandro_client.h"

namespace kandro::chat {

class SdkClientTransfers : public ChatClientTransfers {
 public:
  // `client` outlives this part.
  explicit SdkClientTransfers(app::KandroClient& client) : client_(client) {}

  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) override;
  bool sendMedia(const QString& peer, const QString& path,
                 const store::MediaPayload& payload) override;
  std::optional<std::string> forwardMedia(const std::string& to,
                                          const std::string& forwardJSON) override;
  int downloadFile(const std::string& fileId) override;
  int downloadMedia(const std::string& fileId, const std::string& mediaType) override;
  int downloadChannelMedia(const std::string& channelId, const std::string& fileId) override;
  int downloadSealedMedia(const std::string& blockJSON) override;
  int cancelDownload(const std::string& fileId) override;
  int cancelUpload(const std::string& fileId) override;
  bool sendDiagnosticLog(const QString& path) override;

 private:
  app::KandroClient& client_;
};

}  // namespace kandro::chat
