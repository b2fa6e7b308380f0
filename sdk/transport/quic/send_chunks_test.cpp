// The outgoing stream's chunks against a plain byte string: whatever the
// chunk sizes, the bytes taken, the acknowledgements and the number of
// vectors a packet may name, the bytes gathered are the next untaken ones in
// order, and a chunk goes only once it was wholly taken and acknowledged.
#include "sdk/transport/quic/send_chunks.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace kandro::transport::quic {
namespace {

std::string named(std::span<const ngtcp2_vec> vecs) {
  std::string out;
  for (const ngtcp2_vec& v : vecs) out.append(reinterpret_cast<const char*>(v.base), v.len);
  return out;
}

TEST(SendChunks, GathersTheUntakenBytesInOrderAndDropsOnlyAcknowledgedChunks) {
  struct Case {
    const char* name;
    size_t maxChunk, maxTake;
    size_t vecs;  // vectors a packet may name
  };
  const std::array cases{
      // Many small records in flight, a length prefix before each.
      Case{"small chunks, takes across many of them", 40, 1400, 16},
      Case{"chunks larger than a take", 5000, 1400, 16},
      Case{"one vector a packet", 300, 1400, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    SendChunks q;
    std::string all;  // every byte queued, in order
    uint64_t acked = 0;
    char next = 'a';
    for (int step = 0; step < 3000; ++step) {
      if (rng() % 3 != 0) {
        std::vector<uint8_t> bytes(rng() % (c.maxChunk + 1));
        for (auto& b : bytes) b = static_cast<uint8_t>(next = next == 'z' ? 'a' : next + 1);
        all.append(bytes.begin(), bytes.end());
        q.push(std::move(bytes));
      }
      ASSERT_EQ(q.queued(), all.size());
      std::vector<ngtcp2_vec> vecs(c.vecs);
      uint64_t end = 0;
      const size_t n = q.gather(vecs, end);
      const std::string got = named({vecs.data(), n});
      // From the first untaken byte on, and up to the end named.
      ASSERT_EQ(got, all.substr(q.sent(), got.size()));
      ASSERT_EQ(end, q.sent() + got.size());
      ASSERT_EQ(n == 0, !q.pending());
      if (n < c.vecs) {
        ASSERT_EQ(end, q.queued());
      }
      // Take part of what was gathered, as a packet does.
      const uint64_t take = std::min<uint64_t>(got.size(), rng() % (c.maxTake + 1));
      q.taken(take);
      // Acknowledge up to somewhere within what was taken.
      if (q.sent() > acked && rng() % 2 == 0) {
        acked += rng() % (q.sent() - acked + 1);
        q.acked(acked);
      }
      ASSERT_EQ(q.acked(), acked);
    }
    // Everything taken and acknowledged: no chunk is held any more.
    std::vector<ngtcp2_vec> vecs(c.vecs);
    while (q.pending()) {
      uint64_t end = 0;
      q.gather(vecs, end);
      q.taken(end - q.sent());
    }
    q.acked(q.queued());
    EXPECT_EQ(q.held(), 0u);
  }
}

TEST(SendChunks, KeepsAChunkUntilItIsWhollyTakenAndAcknowledged) {
  SendChunks q;
  q.push({'h', 'e', 'a', 'd'});
  q.push({});  // no chunk
  q.push(std::vector<uint8_t>(10, 'p'));
  EXPECT_EQ(q.held(), 2u);
  q.taken(6);
  // Acknowledged into the second chunk: only the first goes.
  q.acked(6);
  EXPECT_EQ(q.held(), 1u);
  std::array<ngtcp2_vec, 4> vecs;
  uint64_t end = 0;
  ASSERT_EQ(q.gather(vecs, end), 1u);
  EXPECT_EQ(named({vecs.data(), 1}), std::string(8, 'p'));
  EXPECT_EQ(end, 14u);
  q.taken(8);
  q.acked(14);
  EXPECT_EQ(q.held(), 0u);
  EXPECT_FALSE(q.pending());
}

// With a release set, each chunk goes to it once the peer acknowledged it
// whole, in order and with its bytes, and not before; one acknowledged only
// in part stays for resending.
TEST(SendChunks, HandsAcknowledgedChunksToTheirRelease) {
  static std::vector<std::vector<uint8_t>> released;
  released.clear();
  SendChunks q;
  q.releaseTo([](std::vector<uint8_t>&& chunk) noexcept { released.push_back(std::move(chunk)); });
  q.push({'h', 'e', 'a', 'd'});
  q.push(std::vector<uint8_t>(10, 'p'));
  q.push({'t'});
  q.taken(15);
  q.acked(3);
  EXPECT_TRUE(released.empty());
  q.acked(10);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0], (std::vector<uint8_t>{'h', 'e', 'a', 'd'}));
  EXPECT_EQ(q.held(), 2u);
  q.acked(15);
  ASSERT_EQ(released.size(), 3u);
  EXPECT_EQ(released[1], std::vector<uint8_t>(10, 'p'));
  EXPECT_EQ(released[2], std::vector<uint8_t>{'t'});
  EXPECT_EQ(q.held(), 0u);
}

}  // namespace
}  // namespace kandro::transport::quic
