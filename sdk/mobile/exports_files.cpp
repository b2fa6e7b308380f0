// File transfer exports: media and file uploads, downloads and
// cancellations. Each finds the client, copies its arguments and starts one
// operation of the client's file transfers; progress, finished downloads and
// cancellations by the other side arrive through the file callbacks.
#include <string_view>

#include "pkg/frame/json_record_impl.h"
#include "pkg/frame/records_events.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

// The media document of Kandro_SendMedia; an absent document decodes as the
// empty record (and is then refused for its missing file id).
Result<frame::MessageMediaEvent> decodeMeta(const char* doc) {
  const std::string text = arg(doc);
  if (text.empty()) return frame::MessageMediaEvent{};
  return frame::decodeJson<frame::MessageMediaEvent>(text);
}

// Cancel one transfer: both directions log the same lines with their word.
int cancelTransfer(unsigned long long h, const char* fileID, std::string_view what,
                   Status (client::Files::*op)(const std::string&)) {
  const std::string id = arg(fileID);
  const std::string prefix = "mobile: " + std::string(what);
  logger::S()->info(prefix, {log::uinteger("handle", h), log::str("file_id", id)});
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle(what, h);
    return -1;
  }
  Status st = (f.c->files().*op)(id);
  if (!st.ok()) {
    f.log->error(prefix + " failed", {log::uinteger("handle", h), log::str("file_id", id),
                                      log::str("err", st.message())});
    return -1;
  }
  f.log->info(prefix + " success", {log::uinteger("handle", h), log::str("file_id", id)});
  return 0;
}

}  // namespace

extern "C" int Kandro_SendMedia(unsigned long long h, char* target, char* localPath,
                                char* metaJSON) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  auto meta = decodeMeta(metaJSON);
  if (!meta.ok()) {
    f.log->error("mobile: SendMedia bad meta", {log::str("err", meta.error().message())});
    return -1;
  }
  if (meta->FileID.empty()) {
    f.log->error("mobile: SendMedia bad meta");
    return -1;
  }
  const std::string fileID = meta->FileID;
  auto [id, st] = f.c->files().SendMedia(arg(target), arg(localPath), std::move(*meta));
  if (!st.ok()) {
    f.log->error("mobile: SendMedia failed",
                 {log::str("file_id", fileID), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

extern "C" int Kandro_DownloadMedia(unsigned long long h, char* fileID, char* mediaType) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  const std::string id = arg(fileID);
  Status st = f.c->files().download(id, arg(mediaType), "");
  if (!st.ok()) {
    f.log->error("mobile: DownloadMedia failed",
                 {log::str("file_id", id), log::str("err", st.message())});
    return -1;
  }
  return 0;
}

extern "C" int Kandro_DownloadFile(unsigned long long h, char* fileID) {
  const std::string id = arg(fileID);
  logger::S()->info("mobile: Kandro_DownloadFile ENTER",
                    {log::uinteger("handle", h), log::str("file_id", id)});
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle("Kandro_DownloadFile", h);
    return -1;
  }
  f.log->info("mobile: Kandro_DownloadFile: calling e.c.DownloadFile",
              {log::uinteger("handle", h), log::str("file_id", id)});
  Status st = f.c->files().download(id, "", "");
  if (!st.ok()) {
    f.log->error(
        "mobile: Kandro_DownloadFile: DownloadFile failed",
        {log::uinteger("handle", h), log::str("file_id", id), log::str("err", st.message())});
    return -1;
  }
  f.log->info("mobile: Kandro_DownloadFile: DownloadFile returned OK",
              {log::uinteger("handle", h), log::str("file_id", id)});
  return 0;
}

extern "C" void Kandro_SendFileAsync(unsigned long long h, char* target, char* localPath) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  std::string to = arg(target), path = arg(localPath);
  f.c->files().SendFileAsync(to, path, [lg = f.log, to, path](const Status& st) {
    if (!st.ok()) {
      lg->error("mobile: SendFileAsync failed",
                {log::str("target", to), log::str("path", path), log::str("err", st.message())});
      return;
    }
    lg->info("mobile: SendFileAsync completed", {log::str("target", to), log::str("path", path)});
  });
}

extern "C" void Kandro_SendFileWithIDAsync(unsigned long long h, char* target, char* localPath,
                                           char* fileID) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  std::string to = arg(target), id = arg(fileID);
  f.c->files().SendFileWithIDAsync(to, arg(localPath), id, [lg = f.log, to, id](const Status& st) {
    if (st.ok()) return;
    lg->error("mobile: SendFileWithIDAsync failed",
              {log::str("target", to), log::str("file_id", id), log::str("err", st.message())});
  });
}

extern "C" void Kandro_SendDiagnosticLogAsync(unsigned long long h, char* localPath) {
  ClientRef f = lookupClient(h);
  if (!f.c) return;
  std::string path = arg(localPath);
  f.c->files().SendDiagnosticLogAsync(path, [lg = f.log, path](const Status& st) {
    if (!st.ok()) {
      lg->error("mobile: SendDiagnosticLogAsync failed",
                {log::str("path", path), log::str("err", st.message())});
      return;
    }
    lg->info("mobile: SendDiagnosticLogAsync completed", {log::str("path", path)});
  });
}

extern "C" int Kandro_CancelUpload(unsigned long long h, char* fileID) {
  return cancelTransfer(h, fileID, "CancelUpload", &client::Files::CancelUpload);
}

extern "C" int Kandro_CancelDownload(unsigned long long h, char* fileID) {
  return cancelTransfer(h, fileID, "CancelDownload", &client::Files::CancelDownload);
}
