// Bytes of one outgoing stream: kept as the owner wrote them, one chunk per
// write, until the peer acknowledged them (the library sends and resends
// straight from these buffers). A cursor marks the first chunk not wholly
// taken for sending, so that gathering the next packet's bytes costs the same
// however many sent chunks still wait for their acknowledgement: many small
// records in flight no longer make every packet walk past all of them.
//
// Thread safety: none; the connection guards it with its mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include <ngtcp2/ngtcp2.h>

namespace kandro::transport::quic {

class SendChunks {
 public:
  // Takes a chunk the peer acknowledged whole, for its owner to use again.
  using Release = void (*)(std::vector<uint8_t>&&) noexcept;

  // Hands every chunk acknowledged from now on to `release` instead of
  // freeing it (nullptr: freed).
  void releaseTo(Release release) { release_ = release; }

  // Stream offsets: the end of the queued bytes, how far they were taken for
  // sending, and how far the peer acknowledged them without a gap.
  uint64_t queued() const { return queued_; }
  uint64_t sent() const { return sent_; }
  uint64_t acked() const { return acked_; }
  bool pending() const { return sent_ < queued_; }
  // Chunks still held (sent but unacknowledged, or not yet sent).
  size_t held() const { return chunks_.size(); }

  // Queues `bytes` after the others; no chunk for none.
  void push(std::vector<uint8_t> bytes) {
    if (bytes.empty()) return;
    queued_ += bytes.size();
    chunks_.push_back(std::move(bytes));
  }

  // Points `vecs` at the bytes not yet taken, in order, as far as they go;
  // answers how many it filled. `end` is the stream offset after the last
  // byte they name.
  size_t gather(std::span<ngtcp2_vec> vecs, uint64_t& end) {
    size_t n = 0;
    uint64_t off = unsentAt_;
    for (size_t i = unsent_; i < chunks_.size() && n < vecs.size(); ++i) {
      std::vector<uint8_t>& chunk = chunks_[i];
      const size_t skip = sent_ > off ? static_cast<size_t>(sent_ - off) : 0;
      vecs[n++] = ngtcp2_vec{chunk.data() + skip, chunk.size() - skip};
      off += chunk.size();
    }
    end = off;
    return n;
  }

  // `n` more bytes were taken for sending.
  void taken(uint64_t n) {
    sent_ += n;
    while (unsent_ < chunks_.size() && unsentAt_ + chunks_[unsent_].size() <= sent_) {
      unsentAt_ += chunks_[unsent_].size();
      ++unsent_;
    }
  }

  // The peer acknowledged every byte before `upTo`: the chunks wholly sent
  // and acknowledged go.
  void acked(uint64_t upTo) {
    acked_ = std::max(acked_, upTo);
    while (unsent_ > 0 && base_ + chunks_.front().size() <= acked_) {
      base_ += chunks_.front().size();
      if (release_ != nullptr) release_(std::move(chunks_.front()));
      chunks_.pop_front();
      --unsent_;
    }
  }

 private:
  std::deque<std::vector<uint8_t>> chunks_;
  // The stream offset of the first chunk, and the index and offset of the
  // first chunk with bytes not yet taken.
  uint64_t base_ = 0, unsentAt_ = 0;
  size_t unsent_ = 0;
  uint64_t queued_ = 0, sent_ = 0, acked_ = 0;
  Release release_ = nullptr;
};

}  // namespace kandro::transport::quic
