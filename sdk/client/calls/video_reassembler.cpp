#include "sdk/client/calls/video_reassembler.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

const log::Field kComponent = log::str("component", "video_reassembler");

}  // namespace

std::optional<VideoReassembler::Frame> VideoReassembler::AddFragment(uint32_t stream, uint32_t seq,
                                                                     uint8_t ext,
                                                                     std::vector<uint8_t> bytes) {
  std::lock_guard lk(mu_);
  const Key key{stream, seq};
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    if (entries_.size() >= maxConcurrent_) evictFirstBegun();
    it = entries_.emplace(key, Entry{(ext & 0x01) != 0, nextBegun_++, {}, {}}).first;
    logger_->debug("new fragment tracked",
                   {log::uinteger("stream_id", stream), log::uinteger("seq", seq),
                    log::boolean("keyframe", it->second.keyframe), kComponent});
  }
  Entry& e = it->second;
  const uint8_t index = ext >> 2;
  e.fragments[index] = std::move(bytes);
  if ((ext & 0x02) != 0) e.markers[index] = true;
  if (e.markers.empty()) return std::nullopt;
  const uint8_t last = e.markers.rbegin()->first;
  size_t total = 0;
  for (int i = 0; i <= last; ++i) {
    auto f = e.fragments.find(static_cast<uint8_t>(i));
    if (f == e.fragments.end()) {
      logger_->debug("frame incomplete — missing fragment",
                     {log::uinteger("stream_id", stream), log::uinteger("seq", seq),
                      log::uinteger("marker_idx", last), kComponent});
      return std::nullopt;
    }
    total += f->second.size();
  }
  Frame out;
  out.keyframe = e.keyframe;
  out.bytes.reserve(total);
  for (int i = 0; i <= last; ++i) {
    const auto& part = e.fragments[static_cast<uint8_t>(i)];
    out.bytes.insert(out.bytes.end(), part.begin(), part.end());
  }
  logger_->debug(
      "frame reassembled",
      {log::uinteger("stream_id", stream), log::uinteger("seq", seq),
       log::boolean("keyframe", out.keyframe), log::uinteger("fragment_count", e.fragments.size()),
       log::uinteger("total_size", out.bytes.size()), kComponent});
  entries_.erase(it);
  return out;
}

void VideoReassembler::evictFirstBegun() {
  auto first = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (first == entries_.end() || it->second.began < first->second.began) first = it;
  }
  if (first == entries_.end()) return;
  logger_->debug("evicting incomplete frame",
                 {log::uinteger("stream_id", first->first.first),
                  log::uinteger("seq", first->first.second), kComponent});
  entries_.erase(first);
}

VideoReassembler::Missing VideoReassembler::missing(uint32_t stream, uint32_t seq) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(Key{stream, seq});
  if (it == entries_.end() || it->second.fragments.empty()) return Missing{0, 0, true};
  const Entry& e = it->second;
  Missing m;
  int last = 0;
  if (e.markers.empty()) {
    last = e.fragments.rbegin()->first;
    m.from = static_cast<uint8_t>(last + 1);
  } else {
    last = e.markers.rbegin()->first;
  }
  for (int i = 0; i <= last && i < 64; ++i) {
    if (!e.fragments.contains(static_cast<uint8_t>(i))) m.missing |= uint64_t{1} << i;
  }
  return m;
}

void VideoReassembler::Reset() {
  std::lock_guard lk(mu_);
  entries_.clear();
}

size_t VideoReassembler::inProgress() {
  std::lock_guard lk(mu_);
  return entries_.size();
}

}  // namespace kandro::client
