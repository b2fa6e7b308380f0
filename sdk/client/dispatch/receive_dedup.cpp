#include "sdk/client/dispatch/receive_dedup.h"

#include <algorithm>
#include <chrono>

#include "internal/config/config.h"

namespace kandro::client {

namespace {

uint64_t micros(std::chrono::nanoseconds d) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  return us > 0 ? static_cast<uint64_t>(us) : 0;
}

}  // namespace

uint64_t resyncFloor(uint64_t seq) {
  const uint64_t overlap =
      micros(config::GetDuration("sdk.client.resync_overlap", std::chrono::seconds(15)));
  return seq > overlap ? seq - overlap : seq;
}

bool seenBefore(SeenIDs& seen, const std::string& id, uint64_t seq) {
  if (seen.ids.count(id) > 0) return true;
  seen.ids.emplace(id, seq);
  seen.max = std::max(seen.max, seq);
  if (static_cast<int64_t>(seen.ids.size()) < seen.prune) return false;
  const uint64_t floor = resyncFloor(seen.max);
  if (seen.max > floor) {
    std::erase_if(seen.ids, [floor](const auto& e) { return e.second < floor; });
  }
  seen.prune = std::max<int64_t>(2 * static_cast<int64_t>(seen.ids.size()), kMinPruneSize);
  return false;
}

void ReceiveDedup::raise(std::atomic<uint64_t>& cursor, uint64_t seq) {
  uint64_t cur = cursor.load();
  while (seq > cur && !cursor.compare_exchange_weak(cur, seq)) {
  }
}

void ReceiveDedup::markReceived(const std::string& sender, uint64_t seq) {
  if (seq == 0) return;
  std::lock_guard lk(seqMu_);
  auto& slot = lastReceivedSeq_[sender];
  slot = std::max(slot, seq);
}

bool ReceiveDedup::checkAndMarkReceived(const std::string& sender, const std::string& id,
                                        uint64_t seq) {
  markReceived(sender, seq);
  if (id.empty()) return false;
  std::lock_guard lk(dedupMu_);
  if (recentBeforeLocked(id)) return true;
  return seenBefore(seenMessages_, id, seq);
}

bool ReceiveDedup::checkAndMarkRecent(const std::string& id) {
  std::lock_guard lk(dedupMu_);
  return recentBeforeLocked(id);
}

bool ReceiveDedup::recentBeforeLocked(const std::string& id) {
  if (recentIDs_.count(id) > 0) return true;
  if (recentRing_.empty()) recentRing_.resize(kRecentIDRing);
  std::string& slot = recentRing_[recentPos_];
  if (!slot.empty()) recentIDs_.erase(slot);
  slot = id;
  recentIDs_.insert(id);
  recentPos_ = (recentPos_ + 1) % kRecentIDRing;
  return false;
}

bool ReceiveDedup::checkAndMarkCmdReceived(const std::string& id, uint64_t seq) {
  std::lock_guard lk(cmdDedupMu_);
  if (seq != 0) raise(lastReceivedCmdSeq_, seq);
  if (id.empty()) return false;
  return seenBefore(seenCmds_, id, seq);
}

void ReceiveDedup::noteFileSent(const std::string& fileID) {
  std::lock_guard lk(fileDedupMu_);
  if (sentFiles_.count(fileID) > 0) return;
  if (sentFileOrder_.size() >= kSentFilesKept) {
    sentFiles_.erase(sentFileOrder_.front());
    sentFileOrder_.erase(sentFileOrder_.begin());
  }
  sentFiles_.insert(fileID);
  sentFileOrder_.push_back(fileID);
}

bool ReceiveDedup::sentFileHere(const std::string& fileID) {
  std::lock_guard lk(fileDedupMu_);
  return sentFiles_.count(fileID) > 0;
}

bool ReceiveDedup::checkAndMarkFileReceived(const std::string& fileID, uint64_t seq) {
  if (fileID.empty()) return false;
  std::lock_guard lk(fileDedupMu_);
  if (seenFileNotifs_.count(fileID) > 0) return true;
  if (seq == 0) seq = static_cast<uint64_t>(clock_.unixNanos() / 1000);
  seenFileNotifs_[fileID] = seq;
  raise(lastReceivedFileSeq_, seq);
  if (const uint64_t cursor = fileNotifResyncCursor(); cursor > 0) {
    std::erase_if(seenFileNotifs_, [cursor](const auto& e) { return e.second <= cursor; });
  }
  return false;
}

uint64_t ReceiveDedup::fileNotifResyncCursor() const {
  const uint64_t overlap = micros(config::SDKFileNotifResyncOverlap());
  const uint64_t last = lastReceivedFileSeq_.load();
  return last > overlap ? last - overlap : 0;
}

void ReceiveDedup::SeedReceivedSeqs(const std::map<std::string, uint64_t>& seqs) {
  for (const auto& [sender, seq] : seqs) {
    if (!sender.empty() && seq != 0) markReceived(sender, seq);
  }
}

std::map<std::string, uint64_t> ReceiveDedup::ExportReceivedSeqs() const {
  std::lock_guard lk(seqMu_);
  return {lastReceivedSeq_.begin(), lastReceivedSeq_.end()};
}

void ReceiveDedup::SeedSeenFileNotifs(const std::map<std::string, uint64_t>& seen) {
  std::lock_guard lk(fileDedupMu_);
  seenFileNotifs_.reserve(seenFileNotifs_.size() + seen.size());
  for (const auto& [id, seq] : seen) {
    if (id.empty() || seq == 0) continue;
    seenFileNotifs_[id] = seq;
    raise(lastReceivedFileSeq_, seq);
  }
}

std::map<std::string, uint64_t> ReceiveDedup::ExportSeenFileNotifs() const {
  std::lock_guard lk(fileDedupMu_);
  return {seenFileNotifs_.begin(), seenFileNotifs_.end()};
}

size_t ReceiveDedup::seenMessageCountForTest() const {
  std::lock_guard lk(dedupMu_);
  return seenMessages_.ids.size();
}

int64_t ReceiveDedup::messagePruneSizeForTest() const {
  std::lock_guard lk(dedupMu_);
  return seenMessages_.prune;
}

}  // namespace kandro::client
