// Adapters of the file-transfer events and their wiring at connect.
#include "sdk/mobile/events_files.h"

#include "sdk/client/files/file_records.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

// The key as it may be logged: the file id without the file name in front,
// which the log scrubbing would not recognise inside a key.
std::string keyForLog(const std::string& key) {
  const size_t bar = key.rfind('|');
  return bar == std::string::npos ? key : key.substr(bar + 1);
}

}  // namespace

std::string progressKey(const std::string& fileName, const std::string& fileID) {
  return fileName + "|" + fileID;
}

void onFileAvailableAdapter(const Entry& e, logger::Logger& logger,
                            const frame::FileAvailable& fa) {
  logger.info("mobile: OnFileAvailable",
              {log::str("file_id", fa.FileID), log::str("filename", fa.Filename)});
  auto p = pairOf(e, &ClientCallbacks::onFileAvail, &ClientCallbacks::onFAUD);
  if (!p.fn) return;
  CString id(fa.FileID);
  CString name(fa.Filename);
  CString sender(fa.SenderID);
  CString recipient(fa.RecipientID);
  bridge_on_file_avail(p.fn, id.get(), name.get(), fa.Size, sender.get(), recipient.get(), p.ctx);
}

void onFileReceivedAdapter(const Entry& e, logger::Logger& logger, const frame::ReceivedFile& rf) {
  logger.info("mobile: OnFileReceived",
              {log::str("file_id", rf.FileID), log::str("filename", rf.Filename)});
  auto p = pairOf(e, &ClientCallbacks::onFileRecv, &ClientCallbacks::onFRUD);
  if (!p.fn) return;
  CString id(rf.FileID);
  CString name(rf.Filename);
  CString path(rf.LocalPath);
  bridge_on_file_recv(p.fn, id.get(), name.get(), path.get(), p.ctx);
}

void onFileCancelAdapter(const Entry& e, logger::Logger& logger, const std::string& key,
                         const std::string& reason) {
  logger.info("mobile: OnFileCancel",
              {log::str("file_id", keyForLog(key)), log::str("reason", reason)});
  auto p = pairOf(e, &ClientCallbacks::onFileCancel, &ClientCallbacks::onFCUD);
  if (!p.fn) return;
  CString k(key);
  CString r(reason);
  bridge_on_file_cancel(p.fn, k.get(), r.get(), p.ctx);
}

void onProgressAdapter(const Entry& e, const client::FileTransferProgressEvent& raw) {
  const client::FileTransferProgressEvent ev = raw.ForApps();
  auto p = pairOf(e, &ClientCallbacks::onProgress, &ClientCallbacks::onProgUD);
  if (!p.fn) return;
  CString key(progressKey(ev.Filename, ev.FileID));
  CString direction(ev.Direction);
  bridge_on_progress(p.fn, key.get(), direction.get(), ev.Done, ev.Total, p.ctx);
}

void wireFileAdapters(const EntryPtr& entryPtr, client::Client& c) {
  std::weak_ptr<Entry> weak = entryPtr;
  std::shared_ptr<logger::Logger> lg;
  {
    std::lock_guard lk(entryPtr->mu);
    lg = entryPtr->logger;
  }
  c.files().OnFileAvailable([weak, lg](const frame::FileAvailable& fa) {
    if (auto e = weak.lock()) onFileAvailableAdapter(*e, *lg, fa);
  });
  c.files().OnFileReceived([weak, lg](const frame::ReceivedFile& rf) {
    if (auto e = weak.lock()) onFileReceivedAdapter(*e, *lg, rf);
  });
  c.files().OnFileCancel([weak, lg](const std::string& key, const std::string& reason) {
    if (auto e = weak.lock()) onFileCancelAdapter(*e, *lg, key, reason);
  });
  entryPtr->progressCallback->set([weak](const client::FileTransferProgressEvent& ev) {
    if (auto e = weak.lock()) onProgressAdapter(*e, ev);
  });
}

}  // namespace kandro::mobile
