// VideoReassembler: joins the fragments of received video frames (at most 64
// per frame; ext byte bit 0 keyframe, bit 1 last fragment, bits 2-7 index)
// for every stream, tells loss repair what a frame still lacks, and holds at
// most `maxConcurrent` frames in progress: a new frame beyond that evicts the
// one that began first, so a newer frame is never dropped for an older one.
//
// Thread safety: every member may be called from any thread; one mutex covers
// each operation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "internal/logger/logger.h"

namespace kandro::client {

class VideoReassembler {
 public:
  explicit VideoReassembler(std::shared_ptr<logger::Logger> logger, size_t maxConcurrent = 16)
      : logger_(std::move(logger)), maxConcurrent_(maxConcurrent) {}

  struct Frame {
    std::vector<uint8_t> bytes;
    bool keyframe = false;
  };
  // The whole frame once every fragment up to the one marked last is here.
  std::optional<Frame> AddFragment(uint32_t stream, uint32_t seq, uint8_t ext,
                                   std::vector<uint8_t> bytes);

  // What a frame lacks, as a NACK entry says it: bit i of `missing` for a
  // missing fragment i, `from` (when not 0) for every fragment from there on,
  // `whole` when nothing of it is here.
  struct Missing {
    uint64_t missing = 0;
    uint8_t from = 0;
    bool whole = false;
    bool operator==(const Missing&) const = default;
  };
  Missing missing(uint32_t stream, uint32_t seq);
  void Reset();
  size_t inProgress();

 private:
  struct Entry {
    bool keyframe = false;
    uint64_t began = 0;  // arrival order of its first fragment
    std::map<uint8_t, std::vector<uint8_t>> fragments;
    std::map<uint8_t, bool> markers;
  };
  using Key = std::pair<uint32_t, uint32_t>;  // wire stream id, Seq
  void evictFirstBegun();

  std::shared_ptr<logger::Logger> logger_;
  const size_t maxConcurrent_;
  std::mutex mu_;
  std::map<Key, Entry> entries_;  // guarded by mu_
  uint64_t nextBegun_ = 0;        // guarded by mu_
};

}  // namespace kandro::client
