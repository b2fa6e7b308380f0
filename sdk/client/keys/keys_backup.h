// The key backup's pieces that need no key manager: the values a codeword
// gives, and how the record to store is merged and cut to its size limit.
//
// Thread safety: pure functions; BackupValues runs its derivations one at a
// time on a worker of its own, never on the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/history_packet.h"

namespace kandro::client {

// An upload starts this long after the first key change of a burst.
inline constexpr std::chrono::seconds kBackupDelay{3};
// A backup request still unanswered after this long ends its operation.
inline constexpr std::chrono::seconds kBackupAnswerLimit{60};
// A sign-out waits at most this long for the upload it runs first.
inline constexpr std::chrono::seconds kBackupFlushLimit{10};
inline constexpr size_t kBackupEpochsPerGroup = 64;

KANDRO_SENTINEL inline const Error ErrBackupRunning =
    errors::sentinel("e2ee: a backup operation is already running");
KANDRO_SENTINEL inline const Error ErrRestoreNotWaiting =
    errors::sentinel("e2ee: a backup is restored only on a device that waits to be linked");

// The backup key and the codeword proof of `codeword` for `user` (two
// memory-hard derivations). The codeword never appears in an error.
Result<e2ee::BackupSecret> BackupValues(std::string_view codeword, std::string_view user);

// Collects the entries of a backup record: direct-chat entries by identity
// (chat, user, device, key id), the first position kept and the lower
// iteration's chain state taken; group entries per group in arrival order.
class BackupEntries {
 public:
  void add(const e2ee::HistoryEntry& e);
  std::vector<e2ee::HistoryEntry>& chats() { return chats_; }
  const std::map<std::string, std::vector<e2ee::HistoryEntry>>& groups() const { return groups_; }

 private:
  std::vector<e2ee::HistoryEntry> chats_;
  std::map<std::string, size_t> chatAt_;
  std::map<std::string, std::vector<e2ee::HistoryEntry>> groups_;
};

// One list per group, groups in ascending id order: one entry per epoch key
// id (the first seen wins), newest epoch first, at most 64.
std::vector<std::vector<e2ee::HistoryEntry>> backupGroupEntries(
    const std::map<std::string, std::vector<e2ee::HistoryEntry>>& groups);

// Sets the record's entries to its direct-chat entries followed by the
// groups' lists, dropping the oldest epochs of the largest groups until the
// JSON encoding fits kBackupSizeLimit (or no group entry is left).
void fitBackupGroups(e2ee::Backup& record, std::vector<std::vector<e2ee::HistoryEntry>> groups);

}  // namespace kandro::client
