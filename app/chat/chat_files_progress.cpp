// ChatFiles: the progress and the cancellation reports of plain file
// transfers, and the file rows and id tables they share with the upload and
// the download.
//
// Reports name a transfer "<file name>|<real id>" or by the bare real id; the
// transfer table is keyed by the card id that the file's row carries.
#include <algorithm>
#include <chrono>

#include "app/chat/activity_log.h"
#include "app/chat/chat_files.h"
#include "app/chat/shown_messages.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;

struct ReportName {
  std::optional<std::string> fileName;
  std::string realId;
};

ReportName splitReportName(const std::string& name) {
  const auto bar = name.find('|');
  if (bar == std::string::npos) return {std::nullopt, name};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

const UIChatMessage::FileNotif* fileNotif(const UIChatMessage& row) {
  return std::get_if<UIChatMessage::FileNotif>(&row.kind);
}

}  // namespace

double ChatFiles::transferNow() const {
  if (in_.transferClock) return in_.transferClock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool ChatFiles::setListFileState(const std::string& fileId,
                                 const std::function<bool(FileState)>& match, FileState state) {
  return in_.shown->editFirst(
      [&](UIChatMessage& row) {
        const auto* f = fileNotif(row);
        return f && f->fileId == fileId && match(f->state);
      },
      [state](UIChatMessage& row) {
        // The rebuilt row keeps its identity and file fields only; the screen
        // fills the rest again when it reloads from the store.
        UIChatMessage rebuilt;
        rebuilt.id = row.id;
        rebuilt.ts = row.ts;
        rebuilt.date = row.date;
        UIChatMessage::FileNotif notif = *fileNotif(row);
        notif.state = state;
        rebuilt.kind = notif;
        row = std::move(rebuilt);
      });
}

void ChatFiles::setStoredFileState(const std::string& fileId,
                                   store::KandroChatMessage::FileState state) {
  if (state != store::KandroChatMessage::FileState::idle) transfers_.clearInterrupted(fileId);
  (void)storage().files().setFileState(fileId, state);
}

void ChatFiles::handleTransferProgress(const std::string& name, const std::string& direction,
                                       std::int64_t done, std::int64_t total) {
  if (mediaTransferProgress(name, done, total)) return;
  if (transferSeams.postMediaProgress && transferSeams.postMediaProgress(name, done, total)) {
    return;
  }
  const ReportName parsed = splitReportName(name);
  const bool upload = direction == "upload";
  // Only an upload's count is held below its total until the end. A
  // download's count reaches the total with its last chunk, before the file
  // is checked, and a download that then fails its check is reported with
  // that count too: a download is finished by its file (handleFileReceived),
  // never by a count.
  const bool final = upload && total > 0 && done >= total;

  std::optional<std::string> card = transfers_.cardFor(parsed.realId);
  if (!card && parsed.fileName && (upload || direction == "download")) {
    // A transfer not bound yet: the row of that name in the matching state.
    const FileState wanted = upload ? FileState::uploaded : FileState::downloading;
    for (const UIChatMessage& row : in_.shown->rows()) {
      const auto* f = fileNotif(row);
      if (f && f->name == *parsed.fileName && f->state == wanted) {
        card = f->fileId;
        break;
      }
    }
    if (card) transfers_.bind(*card, parsed.realId);
  }
  if (!card) return;
  const std::string id = *card;

  if (!final) {
    if (transfers_.sample(id, done, total, transferNow())) emit transfersChanged();
    return;
  }
  transfers_.finish(id);
  emit transfersChanged();
  logActivity("✓ upload complete");
  transfers_.setUploading(id, false);
  storage().files().setMessageId(id, parsed.realId);
  (void)storage().files().setFileState(id, store::KandroChatMessage::FileState::done);
}

void ChatFiles::finishDownloadProgress(const std::string& cardId) {
  transfers_.finish(cardId);
  emit transfersChanged();
  logActivity("✓ download complete");
}

void ChatFiles::handleTransferCancel(const std::string& name, const std::string& reason) {
  if (mediaTransferFailed(name, reason)) return;
  const ReportName parsed = splitReportName(name);
  if (transferSeams.postAttachmentCancel && transferSeams.postAttachmentCancel(parsed.realId)) {
    return;
  }
  std::optional<std::string> card = transfers_.cardFor(parsed.realId);
  if (!card && parsed.fileName) {
    // Only a row whose transfer is under way is matched by name: a finished
    // or failed file of the same name is not the one being cancelled.
    for (const UIChatMessage& row : in_.shown->rows()) {
      const auto* f = fileNotif(row);
      if (f && f->name == *parsed.fileName &&
          (f->state == FileState::uploaded || f->state == FileState::downloading)) {
        card = f->fileId;
        break;
      }
    }
  }
  if (!card) return;
  const std::string id = *card;
  if (reason == "expired") markFilesExpired({id, parsed.realId});
  // The report ends a transfer under way. A file already sent or fetched
  // keeps its state, unless the service no longer holds it: the service
  // also passes on the cancel of a download to the file's sender, whose own
  // upload has long finished.
  using Stored = store::KandroChatMessage::FileState;
  const bool expired = reason == "expired";
  const auto ends = [expired](FileState s) {
    return expired ? s != FileState::idle : s == FileState::uploaded || s == FileState::downloading;
  };
  bool ended = false;
  for (const UIChatMessage& row : in_.shown->rows()) {
    const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind);
    ended = ended || (f && f->fileId == id && ends(f->state));
  }
  for (const store::MessagePtr& m : storage().files().fileMessages(id)) {
    const std::optional<Stored> state = m->fileState();
    ended = ended || (state && *state != Stored::idle &&
                      (expired || *state == Stored::uploaded || *state == Stored::downloading));
  }
  // Cut off by the connection: downloads abandoned on a reconnect, an upload
  // whose attempts the reconnects used up, or any transfer that ended while
  // the server could not be reached. The row says so until its next
  // transfer.
  const bool cut = reason == "connection lost" ||
                   reason == "connection re-established during upload" || !session().connected();
  if (!ended) {
    // The upload's own end may have come first and made the row ready.
    const bool ready =
        std::any_of(in_.shown->rows().begin(), in_.shown->rows().end(), [&](const auto& row) {
          const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind);
          return f && f->fileId == id && f->state == FileState::idle;
        });
    if (cut && ready && transfers_.markInterrupted(id)) emit transfersChanged();
    return;
  }
  if (cut) transfers_.markInterrupted(id);
  dropAwaitingForwards(id);
  dropAwaitingForwards(parsed.realId);
  transfers_.setUploading(id, false);
  transfers_.setDownloading(id, false);
  transfers_.stop(id);
  emit transfersChanged();
  setListFileState(id, ends, FileState::idle);
  setStoredFileState(id, store::KandroChatMessage::FileState::idle);
}

}  // namespace kandro::chat
