// `ClientTransfers`: the file and media transfers of one KandroClient:
// blocking uploads and media sends, downloads, cancelling either, and
// forwarding stored media. The app reaches them through this interface; the
// client's part is `SdkTransfers`, over the C interface, and tests give a
// recording stand-in.
//
// Thread safety: every member may be called from any thread, on shared
// instances too. The blocking uploads and sends must not run on the main
// thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "app/client/callback_payloads.h"

namespace kandro::app {

struct ClientCore;

class ClientTransfers {
 public:
  virtual ~ClientTransfers() = default;

  // Blocking uploads: start the upload, then wait until it is reported
  // complete (true) or cancelled, the client closes, or about ten minutes pass
  // without an outcome (false). A diagnostic log is this device's, uploaded
  // from `path`.
  virtual bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) = 0;
  virtual bool sendDiagnosticLog(const QString& path) = 0;
  // Sends the file as a media message; blocks for the whole transfer. False
  // also when the media record cannot be encoded.
  virtual bool sendMedia(const QString& peerId, const QString& path, const MediaPayload& media) = 0;
  // Start or stop one transfer; 0 when the SDK took the request, else -1
  // (also for an id or block that cannot be passed).
  virtual int downloadFile(const std::string& fileId) = 0;
  virtual int downloadMedia(const std::string& fileId, const std::string& mediaType) = 0;
  virtual int downloadChannelMedia(const std::string& channelId, const std::string& fileId) = 0;
  virtual int downloadSealedMedia(const std::string& blockJSON) = 0;
  virtual int cancelDownload(const std::string& fileId) = 0;
  virtual int cancelUpload(const std::string& fileId) = 0;
  // Posts a stored media item to `to` without uploading it again; blocks up
  // to about 10 s. The new message id, "" when the file must be uploaded
  // again, none on failure.
  virtual std::optional<std::string> forwardMedia(const std::string& to,
                                                  const std::string& forwardJSON) = 0;
};

// The client's transfers part. The SDK reports an upload only through the
// progress and file-cancel events; the first blocking upload puts a router in
// front of the app's two handlers that notes finished and cancelled uploads
// and wakes the caller waiting for one.
//
// Locks are taken in one order: the upload tracking's, then the client's
// close lock.
class SdkTransfers final : public ClientTransfers {
 public:
  explicit SdkTransfers(ClientCore& core);
  ~SdkTransfers() override;
  SdkTransfers(const SdkTransfers&) = delete;
  SdkTransfers& operator=(const SdkTransfers&) = delete;

  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId) override;
  bool sendDiagnosticLog(const QString& path) override;
  bool sendMedia(const QString& peerId, const QString& path, const MediaPayload& media) override;
  int downloadFile(const std::string& fileId) override;
  int downloadMedia(const std::string& fileId, const std::string& mediaType) override;
  int downloadChannelMedia(const std::string& channelId, const std::string& fileId) override;
  int downloadSealedMedia(const std::string& blockJSON) override;
  int cancelDownload(const std::string& fileId) override;
  int cancelUpload(const std::string& fileId) override;
  std::optional<std::string> forwardMedia(const std::string& to,
                                          const std::string& forwardJSON) override;

  // Fails every waiting upload with `reason`.
  void failPendingUploads(const QString& reason);

 private:
  struct Tracking;

  void installUploadRouter();
  // Starts an upload and waits for the outcome reported under `key` (the
  // file id's or the file name's waiter key).
  bool waitForUpload(const QString& key, const std::function<void()>& start);

  ClientCore& core_;
  // Shared with the router, which holds it weakly.
  std::shared_ptr<Tracking> tracking_;
};

}  // namespace kandro::app
