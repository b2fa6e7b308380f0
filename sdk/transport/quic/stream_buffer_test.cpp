// The received-bytes buffer against a plain byte queue: whatever the sizes
// of the appends and reads, the bytes come out in order, none lost or
// repeated, also where they wrap past the ring's end or the ring grows
// with unread bytes in it.
#include "sdk/transport/quic/stream_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <random>

namespace kandro::transport::quic {
namespace {

TEST(StreamBuffer, BytesComeOutInOrderWhateverTheSizes) {
  struct Case {
    const char* name;
    size_t maxAppend, maxRead;
    int takeAllEvery;  // 0: never
  };
  const std::array cases{
      Case{"reads smaller than appends", 1452, 4, 0},
      Case{"reads larger than appends", 100, 70000, 0},
      Case{"mixed, some takes of everything", 5000, 5000, 7},
      // A reader a long way behind: the ring grows while it wraps.
      Case{"large appends, small reads", 70000, 30000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(7);
    StreamBuffer b;
    std::deque<uint8_t> want;
    uint8_t next = 0;
    for (int step = 0; step < 2000; ++step) {
      std::vector<uint8_t> in(rng() % (c.maxAppend + 1));
      for (auto& x : in) x = next++;
      b.append(in.data(), in.size());
      want.insert(want.end(), in.begin(), in.end());
      ASSERT_EQ(b.size(), want.size());

      std::vector<uint8_t> out;
      if (c.takeAllEvery != 0 && step % c.takeAllEvery == 0) {
        out.push_back(0xEE);  // appended after, never overwritten
        ASSERT_EQ(b.takeAll(out), want.size());
        out.erase(out.begin());
      } else {
        out.resize(rng() % (c.maxRead + 1));
        out.resize(b.read(out));
      }
      ASSERT_LE(out.size(), want.size());
      ASSERT_TRUE(std::equal(out.begin(), out.end(), want.begin()));
      want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(out.size()));
      ASSERT_EQ(b.size(), want.size());
      ASSERT_EQ(b.empty(), want.empty());
    }
  }
}

// The two places where a ring goes wrong: bytes that wrap past its end, and
// a growth while the unread bytes wrap.
TEST(StreamBuffer, WrapsAndGrowsWithUnreadBytesAcrossTheEnd) {
  StreamBuffer b;
  std::vector<uint8_t> all(200000);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + i / 251);
  size_t in = 0, out = 0;
  auto put = [&](size_t n) {
    b.append(all.data() + in, n);
    in += n;
  };
  auto take = [&](size_t n) {
    std::vector<uint8_t> got(n);
    ASSERT_EQ(b.read(got), n);
    ASSERT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<std::ptrdiff_t>(out)));
    out += n;
  };
  put(60000);
  take(50000);
  put(30000);  // past the end of the first ring: wraps to its start
  take(15000);
  put(70000);  // does not fit: grows with the unread bytes wrapped
  take(b.size());
  put(in < all.size() ? all.size() - in : 0);
  std::vector<uint8_t> rest;
  ASSERT_EQ(b.takeAll(rest), all.size() - out);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + static_cast<std::ptrdiff_t>(out)));
  EXPECT_TRUE(b.empty());
}

}  // namespace
}  // namespace kandro::transport::quic
