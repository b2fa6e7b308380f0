// `ChatClientTransfers`: the session's file transfers: uploads, media sends
// and forwards, downloads and their cancelling, and the diagnostic log's
// upload.
//
// `sendFileWithID`, `sendMedia`, `forwardMedia` and `sendDiagnosticLog` block
// until the transfer ends (never call them on the main thread). The others
// start or stop a transfer and answer 0 when the SDK took the request.
// Stand-ins without transfers refuse them.
//
// Thread safety: implementations are safe from any thread, shared instances
// included.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "app/store/media_payload.h"

namespace kandro::chat {

class ChatClientTransfers {
 public:
  virtual ~ChatClientTransfers() = default;

  // Answers whether the upload completed.
  virtual bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) {
    (void)path;
    (void)peer;
    (void)fileId;
    return false;
  }
  // Sends the file as a media message described by `payload`. True when the
  // SDK stored it.
  virtual bool sendMedia(const QString& peer, const QString& path,
                         const store::MediaPayload& payload) {
    (void)peer;
    (void)path;
    (void)payload;
    return false;
  }
  // Posts a stored media item by reference: the new message id, "" when the
  // file must be uploaded again, none on failure.
  virtual std::optional<std::string> forwardMedia(const std::string& to,
                                                  const std::string& forwardJSON) {
    (void)to;
    (void)forwardJSON;
    return std::nullopt;
  }
  virtual int downloadFile(const std::string& fileId) {
    (void)fileId;
    return -1;
  }
  virtual int downloadMedia(const std::string& fileId, const std::string& mediaType) {
    (void)fileId;
    (void)mediaType;
    return -1;
  }
  virtual int downloadChannelMedia(const std::string& channelId, const std::string& fileId) {
    (void)channelId;
    (void)fileId;
    return -1;
  }
  virtual int downloadSealedMedia(const std::string& blockJSON) {
    (void)blockJSON;
    return -1;
  }
  virtual int cancelDownload(const std::string& fileId) {
    (void)fileId;
    return -1;
  }
  virtual int cancelUpload(const std::string& fileId) {
    (void)fileId;
    return -1;
  }
  // Uploads the file at `path` as this device's diagnostic log. True when
  // stored.
  virtual bool sendDiagnosticLog(const QString& path) = 0;
};

}  // namespace kandro::chat
