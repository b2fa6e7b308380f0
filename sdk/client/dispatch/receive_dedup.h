// What the client has already received, so that repeats from the service
// (after a reconnect, a history resync, or the echo of its own message) are
// dropped, and the cursors that tell the service where to resume.
//
// Sequence numbers are the service's unsigned 64-bit stream positions and are
// treated as microsecond times: the resync overlap is subtracted from them in
// whole microseconds, and a file announcement without a sequence is stamped
// with the local time in microseconds since 1970.
//
// Thread safety: every operation may be called from any thread. Each family
// (message sequences, message ids, command ids, file announcements) has its
// own lock and no two are held together; the two cursors are atomics raised
// with compare-and-swap loops, so no value ever goes down.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal/concurrency/clock.h"

namespace kandro::client {

inline constexpr size_t kRecentIDRing = 4096;
inline constexpr size_t kSentFilesKept = 256;
inline constexpr int64_t kMinPruneSize = 1024;

// The sequence lowered by the resync overlap (`sdk.client.resync_overlap`,
// 15 s, in microseconds); a sequence not above the overlap is its own floor.
uint64_t resyncFloor(uint64_t seq);

// Ids with the sequence they arrived with, pruned below the resync floor of
// the highest sequence once the map reaches `prune` entries.
struct SeenIDs {
  std::unordered_map<std::string, uint64_t> ids;
  uint64_t max = 0;
  int64_t prune = 0;
};

// True when `id` was entered before; otherwise enters it (and may prune).
bool seenBefore(SeenIDs& seen, const std::string& id, uint64_t seq);

class ReceiveDedup {
 public:
  explicit ReceiveDedup(concurrency::Clock& clock) : clock_(clock) {}

  // Raises the sender's highest sequence; 0 is ignored.
  void markReceived(const std::string& sender, uint64_t seq);
  // True when the message was received before (by id, within the last 4096
  // ids or the pruned id map). Raises the sender's sequence in every case.
  bool checkAndMarkReceived(const std::string& sender, const std::string& id, uint64_t seq);
  // True when the id is among the last 4096 received (direct and group
  // messages share them); enters it otherwise.
  bool checkAndMarkRecent(const std::string& id);
  // True when the delete or clear command was received before.
  bool checkAndMarkCmdReceived(const std::string& id, uint64_t seq);

  void noteFileSent(const std::string& fileID);
  bool sentFileHere(const std::string& fileID);
  bool checkAndMarkFileReceived(const std::string& fileID, uint64_t seq);
  // lastReceivedFileSeq minus the file overlap, or 0 when not above it.
  uint64_t fileNotifResyncCursor() const;

  void SeedReceivedSeqs(const std::map<std::string, uint64_t>& seqs);
  std::map<std::string, uint64_t> ExportReceivedSeqs() const;
  void SeedReceivedCmdSeq(uint64_t seq) { raise(lastReceivedCmdSeq_, seq); }
  uint64_t ExportReceivedCmdSeq() const { return lastReceivedCmdSeq_.load(); }
  void SeedReceivedFileSeq(uint64_t seq) { raise(lastReceivedFileSeq_, seq); }
  uint64_t ExportReceivedFileSeq() const { return lastReceivedFileSeq_.load(); }
  void SeedSeenFileNotifs(const std::map<std::string, uint64_t>& seen);
  std::map<std::string, uint64_t> ExportSeenFileNotifs() const;

  // Test views.
  size_t seenMessageCountForTest() const;
  int64_t messagePruneSizeForTest() const;

 private:
  static void raise(std::atomic<uint64_t>& cursor, uint64_t seq);
  // The recent-id ring's check and entry; called with dedupMu_ held.
  bool recentBeforeLocked(const std::string& id);

  concurrency::Clock& clock_;

  mutable std::mutex seqMu_;
  std::unordered_map<std::string, uint64_t> lastReceivedSeq_;  // guarded by seqMu_

  mutable std::mutex dedupMu_;
  SeenIDs seenMessages_;                       // guarded by dedupMu_
  std::unordered_set<std::string> recentIDs_;  // guarded by dedupMu_
  std::vector<std::string> recentRing_;        // guarded by dedupMu_
  size_t recentPos_ = 0;                       // guarded by dedupMu_

  std::atomic<uint64_t> lastReceivedCmdSeq_{0};
  std::mutex cmdDedupMu_;
  SeenIDs seenCmds_;  // guarded by cmdDedupMu_

  std::atomic<uint64_t> lastReceivedFileSeq_{0};
  mutable std::mutex fileDedupMu_;
  std::unordered_map<std::string, uint64_t> seenFileNotifs_;  // guarded by fileDedupMu_
  std::unordered_set<std::string> sentFiles_;                 // guarded by fileDedupMu_
  std::vector<std::string> sentFileOrder_;                    // guarded by fileDedupMu_
};

}  // namespace kandro::client
