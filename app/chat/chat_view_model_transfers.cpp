// ChatViewModel: the progress and the cancellation reports of plain file
// transfers, and the file rows and id tables they share with the upload and
// the download.
//
// Reports name a transfer "<file name>|<real id>" or by the bare real id; the
// maps of this file are keyed by the card id that the file's row carries.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;

// Reports of one transfer taken at most this often (seconds).
constexpr double kSampleInterval = 0.1;

struct ReportName {
  std::optional<std::string> fileName;
  std::string realId;
};

ReportName splitReportName(const std::string& name) {
  const auto bar = name.find('|');
  if (bar == std::string::npos) return {std::nullopt, name};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

UIChatMessage::FileNotif* fileNotif(UIChatMessage& row) {
  return std::get_if<UIChatMessage::FileNotif>(&row.kind);
}

}  // namespace

double ChatViewModel::transferNow() const {
  if (deps_.transferClock) return deps_.transferClock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t ChatViewModel::bytesPerSecond(double speed) {
  if (!std::isfinite(speed) || speed <= 0) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  return speed >= kMax ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(speed);
}

bool ChatViewModel::setListFileState(const std::string& fileId,
                                     const std::function<bool(FileState)>& match, FileState state) {
  for (UIChatMessage& row : messages_) {
    auto* f = fileNotif(row);
    if (!f || f->fileId != fileId || !match(f->state)) continue;
    // The rebuilt row keeps its identity and file fields only; the screen
    // fills the rest again when it reloads from the store.
    UIChatMessage rebuilt;
    rebuilt.id = row.id;
    rebuilt.ts = row.ts;
    rebuilt.date = row.date;
    UIChatMessage::FileNotif notif = *f;
    notif.state = state;
    rebuilt.kind = notif;
    row = std::move(rebuilt);
    emit messagesChanged();
    return true;
  }
  return false;
}

void ChatViewModel::setStoredFileState(const std::string& fileId,
                                       store::KandroChatMessage::FileState state) {
  if (state != store::KandroChatMessage::FileState::idle) interruptedFileIds_.erase(fileId);
  if (auto chatId = storage().setFileState(fileId, state)) postChatUpdated(*chatId);
}

std::optional<std::string> ChatViewModel::cardIdForReal(const std::string& realId) const {
  if (auto it = realToCardFileId_.find(realId); it != realToCardFileId_.end()) return it->second;
  for (const auto& [card, real] : cardFileIdToReal_) {
    if (real == realId) return card;
  }
  return std::nullopt;
}

void ChatViewModel::clearProgress(const std::string& cardId) {
  progress_.erase(cardId);
  progressDone_.erase(cardId);
  progressTotal_.erase(cardId);
}

bool ChatViewModel::uploadingHas(const std::string& id) {
  std::lock_guard<std::mutex> g(uploadingFilesLock_);
  return uploadingFiles_.count(id) != 0;
}

void ChatViewModel::uploadingErase(const std::string& id) {
  std::lock_guard<std::mutex> g(uploadingFilesLock_);
  uploadingFiles_.erase(id);
}

void ChatViewModel::downloadingErase(const std::string& id) {
  std::lock_guard<std::mutex> g(downloadingFilesLock_);
  downloadingFiles_.erase(id);
}

void ChatViewModel::handleTransferProgress(const std::string& name, const std::string& direction,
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
  const double fraction = total > 0 ? double(done) / double(total) : 0.0;

  std::optional<std::string> card = cardIdForReal(parsed.realId);
  if (!card && parsed.fileName && (upload || direction == "download")) {
    // A transfer not bound yet: the row of that name in the matching state.
    const FileState wanted = upload ? FileState::uploaded : FileState::downloading;
    for (UIChatMessage& row : messages_) {
      const auto* f = fileNotif(row);
      if (f && f->name == *parsed.fileName && f->state == wanted) {
        card = f->fileId;
        break;
      }
    }
    if (card) {
      cardFileIdToReal_[*card] = parsed.realId;
      realToCardFileId_[parsed.realId] = *card;
    }
  }
  if (!card) return;
  const std::string id = *card;

  if (!final) {
    const double now = transferNow();
    auto previous = lastProgressSample_.find(id);
    const double elapsed = previous == lastProgressSample_.end()
                               ? std::numeric_limits<double>::infinity()
                               : now - previous->second.time;
    // A clock that went wrong (not a number) counts as too early.
    if (!(elapsed >= kSampleInterval)) return;
    if (previous != lastProgressSample_.end() && elapsed > 0) {
      const std::int64_t moved = done - previous->second.done;
      const double speed = double(moved) / elapsed;
      if (moved >= 0 && std::isfinite(speed)) progressSpeed_[id] = speed;
    }
    lastProgressSample_[id] = ProgressSample{now, done};
  } else {
    lastProgressSample_.erase(id);
  }
  progressDone_[id] = done;
  progressTotal_[id] = total;
  if (!final) {
    progress_[id] = fraction;
    emit transfersChanged();
    return;
  }

  if (auto speed = progressSpeed_.find(id); speed != progressSpeed_.end()) {
    finalSpeed_[id] = speed->second;
  }
  clearProgress(id);
  progressSpeed_.erase(id);
  emit transfersChanged();
  logActivity("✓ upload complete");
  uploadingErase(id);
  storage().setMessageId(id, parsed.realId);
  if (auto chatId = storage().setFileState(id, store::KandroChatMessage::FileState::done)) {
    postChatUpdated(*chatId);
  }
}

void ChatViewModel::finishDownloadProgress(const std::string& cardId) {
  if (auto speed = progressSpeed_.find(cardId); speed != progressSpeed_.end()) {
    finalSpeed_[cardId] = speed->second;
  }
  lastProgressSample_.erase(cardId);
  clearProgress(cardId);
  progressSpeed_.erase(cardId);
  emit transfersChanged();
  logActivity("✓ download complete");
}

void ChatViewModel::handleTransferCancel(const std::string& name, const std::string& reason) {
  if (mediaTransferFailed(name, reason)) return;
  const ReportName parsed = splitReportName(name);
  if (transferSeams.postAttachmentCancel && transferSeams.postAttachmentCancel(parsed.realId)) {
    return;
  }
  std::optional<std::string> card = cardIdForReal(parsed.realId);
  if (!card && parsed.fileName) {
    // Only a row whose transfer is under way is matched by name: a finished
    // or failed file of the same name is not the one being cancelled.
    for (UIChatMessage& row : messages_) {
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
  for (const UIChatMessage& row : messages_) {
    const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind);
    ended = ended || (f && f->fileId == id && ends(f->state));
  }
  for (const store::MessagePtr& m : storage().fileMessages(id)) {
    const std::optional<Stored> state = m->fileState();
    ended = ended || (state && *state != Stored::idle &&
                      (expired || *state == Stored::uploaded || *state == Stored::downloading));
  }
  // Cut off by the connection: downloads abandoned on a reconnect, an upload
  // whose attempts the reconnects used up, or any transfer that ended while
  // the server could not be reached. The row says so until its next
  // transfer.
  const bool cut = reason == "connection lost" ||
                   reason == "connection re-established during upload" || !connected_;
  if (!ended) {
    // The upload's own end may have come first and made the row ready.
    const bool ready = std::any_of(messages_.begin(), messages_.end(), [&](const auto& row) {
      const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind);
      return f && f->fileId == id && f->state == FileState::idle;
    });
    if (cut && ready && interruptedFileIds_.insert(id).second) emit transfersChanged();
    return;
  }
  if (cut) interruptedFileIds_.insert(id);
  dropAwaitingForwards(id);
  dropAwaitingForwards(parsed.realId);
  uploadingErase(id);
  downloadingErase(id);
  clearProgress(id);
  emit transfersChanged();
  setListFileState(id, ends, FileState::idle);
  setStoredFileState(id, store::KandroChatMessage::FileState::idle);
}

}  // namespace kandro::chat
