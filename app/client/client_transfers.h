// `ClientTransfers`: the file and media transfers of one KandroClient, part
// of the client: blocking uploads and media sends, downloads, cancelling
// either, and forwarding stored media.
//
// The SDK reports an upload only through the progress and file-cancel events;
// the first blocking upload puts a router in front of the app's two handlers
// that notes finished and cancelled uploads and wakes the caller waiting for
// one.
//
// Thread safety: every member may be called from any thread. Locks are taken
// in one order: the upload tracking's, then the client's close lock. The
// blocking uploads and sends must not run on the main thread.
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
  explicit ClientTransfers(ClientCore& core);
  ~ClientTransfers();
  ClientTransfers(const ClientTransfers&) = delete;
  ClientTransfers& operator=(const ClientTransfers&) = delete;

  // Blocking uploads: start the upload, then wait until it is reported
  // complete (true) or cancelled, the client closes, or about ten minutes pass
  // without an outcome (false).
  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId);
  bool sendDiagnosticLog(const QString& path);
  // Fails every waiting upload with `reason`.
  void failPendingUploads(const QString& reason);
  // Sends the file as a media message; blocks for the whole transfer. False
  // also when the media record cannot be encoded.
  bool sendMedia(const QString& peerId, const QString& path, const MediaPayload& media);
  // Start or stop one transfer; 0 when the SDK took the request, else -1
  // (also for an id or block that cannot be passed).
  int downloadFile(const std::string& fileId);
  int downloadMedia(const std::string& fileId, const std::string& mediaType);
  int downloadChannelMedia(const std::string& channelId, const std::string& fileId);
  int downloadSealedMedia(const std::string& blockJSON);
  int cancelDownload(const std::string& fileId);
  int cancelUpload(const std::string& fileId);
  // Posts a stored media item to `to` without uploading it again; blocks up
  // to about 10 s. The new message id, "" when the file must be uploaded
  // again, none on failure.
  std::optional<std::string> forwardMedia(const std::string& to, const std::string& forwardJSON);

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
