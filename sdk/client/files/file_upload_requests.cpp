// The operations that send a local file through the service: a file, a media
// message, a channel post's attachment and a diagnostic log.
#include <sys/stat.h>

#include <cctype>

#include "internal/logger/logger.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/files/file_names.h"
#include "sdk/client/files/file_uuid.h"
#include "sdk/client/files/files.h"

namespace kandro::client {

Result<int64_t> statSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return errors::wrap(errors::make(std::generic_category().message(errno)),
                        "failed to stat file");
  }
  return static_cast<int64_t>(st.st_size);
}

namespace {

// The media record of a plain file sent sealed.
frame::MessageMediaEvent fileRecord(const std::string& fileID) {
  frame::MessageMediaEvent m;
  m.FileID = fileID;
  m.Type = "file";
  return m;
}

}  // namespace

std::optional<Status> Files::sendIfSealed(const std::string& target, const std::string& path,
                                          frame::MessageMediaEvent media) {
  if (!env_.sealsFor) return std::nullopt;
  auto sealed = env_.sealsFor(target);
  if (!sealed.ok()) return sealed.error();
  if (!*sealed) return std::nullopt;
  return env_.sendSealed(target, path, sanitizeFileName(baseName(path)), std::move(media));
}

Status Files::SendFile(const std::string& target, const std::string& path) {
  const std::string id = newMessageID();
  if (auto sealed = sendIfSealed(target, path, fileRecord(id))) return *sealed;
  return sendFileAs(target, path, "", id, std::nullopt);
}

Status Files::SendFileWithID(const std::string& target, const std::string& path,
                             const std::string& fileID) {
  if (Status s = parseUUID(fileID); !s.ok()) return errors::wrap(s, "file id must be a UUID");
  if (auto sealed = sendIfSealed(target, path, fileRecord(fileID))) return *sealed;
  return sendFileAs(target, path, "", fileID, std::nullopt);
}

Status Files::SendDiagnosticLog(const std::string& path) {
  return sendFile("", path, "diagnostic_log");
}

Status Files::sendFile(const std::string& target, const std::string& path,
                       const std::string& kind) {
  return sendFileAs(target, path, kind, newMessageID(), std::nullopt);
}

std::pair<std::string, Status> Files::SendMedia(const std::string& target, const std::string& path,
                                                frame::MessageMediaEvent media) {
  if (media.FileID.empty()) {
    media.FileID = newMessageID();
  } else if (Status s = parseUUID(media.FileID); !s.ok()) {
    return {"", errors::wrap(s, "media file id must be a UUID")};
  }
  media.ExpiresAt = 0;
  if (auto sealed = sendIfSealed(target, path, media)) return {media.FileID, *sealed};
  // The media message comes back from the service under the file id; it is
  // this client's own echo.
  markSentMessageID(media.FileID);
  std::string id = media.FileID;
  Status s = sendFileAs(target, path, "media", id, std::move(media));
  return {id, s};
}

std::pair<frame::MessageMediaEvent, Status> Files::UploadPostFile(const std::string& room,
                                                                  const std::string& path,
                                                                  frame::MessageMediaEvent media) {
  if (media.FileID.empty()) {
    media.FileID = newMessageID();
  } else if (Status s = parseUUID(media.FileID); !s.ok()) {
    return {media, errors::wrap(s, "media file id must be a UUID")};
  }
  media.ExpiresAt = 0;
  media.Caption.clear();
  media.Entities.clear();
  Status s = sendFileAs(room, path, "attachment", media.FileID, media);
  if (!s.ok()) return {media, s};
  if (media.Size == 0) {
    if (auto size = statSize(path); size.ok()) media.Size = *size;
  }
  if (media.MIME.empty()) media.MIME = determineMIMEType(path);
  media.Store = "channel";
  return {media, okStatus()};
}

Status Files::sendFileAs(const std::string& target, const std::string& path,
                         const std::string& kind, const std::string& fileID,
                         std::optional<frame::MessageMediaEvent> media) {
  auto size = statSize(path);
  if (!size.ok()) return size.error();
  dedup_.noteFileSent(fileID);
  UploadRequest req;
  req.target = target;
  req.path = path;
  req.kind = kind;
  req.fileID = fileID;
  req.media = std::move(media);
  req.size = *size;
  req.filename = sanitizeFileName(baseName(path));
  req.label = req.filename;
  return runUpload(req.label, req);
}

Result<int64_t> Files::sendFileSealed(const std::string& target, const std::string& path,
                                      const std::string& fileID, const std::string& mediaType,
                                      std::vector<uint8_t> key, int64_t plainSize,
                                      std::shared_ptr<const PlainDigests> sealsAgain,
                                      std::string* sealedDigest) {
  dedup_.noteFileSent(fileID);
  UploadRequest req;
  req.target = target;
  req.path = path;
  req.kind = "sealed";
  req.fileID = fileID;
  req.filename = fileID;
  req.label = sanitizeFileName(baseName(path));
  frame::MessageMediaEvent m;
  m.Type = mediaType;
  req.media = m;
  const int64_t chunks = plainSize <= 0 ? 1 : (plainSize + 65535) / 65536;
  req.size = plainSize + 16 * chunks;
  req.key = std::move(key);
  req.plainSize = plainSize;
  req.expiresAt = std::make_shared<int64_t>(0);
  req.sealsAgain = std::move(sealsAgain);
  req.sealedDigest = std::make_shared<std::string>();
  Status s = runUpload(req.label, req);
  if (sealedDigest) *sealedDigest = *req.sealedDigest;
  if (!s.ok()) return s;
  return *req.expiresAt;
}

void Files::SendFileAsync(const std::string& target, const std::string& path, UploadDone done) {
  safeGo("SendFileAsync", [this, target, path, done = std::move(done)] {
    Status s = SendFile(target, path);
    if (done) done(s);
  });
}

void Files::SendFileWithIDAsync(const std::string& target, const std::string& path,
                                const std::string& fileID, UploadDone done) {
  safeGo("SendFileWithIDAsync", [this, target, path, fileID, done = std::move(done)] {
    Status s = SendFileWithID(target, path, fileID);
    if (done) done(s);
  });
}

void Files::SendDiagnosticLogAsync(const std::string& path, UploadDone done) {
  safeGo("SendDiagnosticLogAsync", [this, path, done = std::move(done)] {
    Status s = SendDiagnosticLog(path);
    if (done) done(s);
  });
}

}  // namespace kandro::client
