#include "testing/service/reply_buffers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kandro::testing {
namespace {

constexpr size_t kChunkFrame = (size_t{1} << 20) + 60;

// The pool is the process's: each test starts with none idle.
void drain() {
  while (reply_buffers::idle() > 0) (void)reply_buffers::take(0);
}

// A buffer given back after its frame was written is the one the next take
// of a frame no larger hands out, at the size asked for and with the bytes
// it held (nothing is zeroed on the way); frames of later chunks, a header
// byte longer, still fit in it.
TEST(ReplyBuffers, AWrittenFramesBufferIsTakenAgainAsItWasLeft) {
  drain();
  std::vector<uint8_t> first = reply_buffers::take(kChunkFrame);
  ASSERT_EQ(first.size(), kChunkFrame);
  EXPECT_GE(first.capacity(), kChunkFrame + reply_buffers::kSlack);
  std::memset(first.data(), 0xAB, first.size());
  const uint8_t* at = first.data();
  reply_buffers::give(std::move(first));
  EXPECT_EQ(reply_buffers::idle(), 1u);

  struct Case {
    const char* name;
    size_t size;
  };
  for (const Case& c :
       {Case{"the same size", kChunkFrame}, Case{"a header byte more", kChunkFrame + 1},
        Case{"a short last chunk", 1000}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> again = reply_buffers::take(c.size);
    EXPECT_EQ(again.data(), at);
    ASSERT_EQ(again.size(), c.size);
    EXPECT_EQ(again.front(), 0xAB);
    EXPECT_EQ(again[std::min(c.size, kChunkFrame) - 1], 0xAB);
    EXPECT_EQ(reply_buffers::idle(), 0u);
    reply_buffers::give(std::move(again));
  }
  drain();
}

// What is kept stays bounded: small buffers are freed at once, no more than
// kMaxIdle wait, and idle buffers too small for a take are freed by it rather
// than kept waiting for frames that never come.
TEST(ReplyBuffers, OnlyLargeBuffersAreKeptAndNoMoreThanTheBound) {
  drain();
  reply_buffers::give(std::vector<uint8_t>(1024));
  EXPECT_EQ(reply_buffers::idle(), 0u);

  for (size_t i = 0; i < reply_buffers::kMaxIdle + 4; ++i) {
    reply_buffers::give(std::vector<uint8_t>(reply_buffers::kMinKeptCapacity));
  }
  EXPECT_EQ(reply_buffers::idle(), reply_buffers::kMaxIdle);

  std::vector<uint8_t> big = reply_buffers::take(kChunkFrame);
  EXPECT_EQ(big.size(), kChunkFrame);
  EXPECT_EQ(reply_buffers::idle(), 0u);
  drain();
}

}  // namespace
}  // namespace kandro::testing
