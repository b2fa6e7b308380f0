#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/codec.h"
#include "pkg/frame/frame.h"

namespace kandro::frame {
namespace {

TEST(FramePoolTest, ReturnedRecordsComeBackCleared) {
  std::vector<uint8_t> buf(64, 1);
  for (int round = 0; round < 3; ++round) {
    FramePtr f = GetFrame();
    ASSERT_NE(f, nullptr);
    f->Type = 75;
    f->Flags = 0xFF;
    f->Ext = 3;
    f->StreamID = 99;
    f->Payload = round == 0 ? PayloadBytes::view(buf) : PayloadBytes::own(buf);
    PutFrame(std::move(f));
    EXPECT_EQ(f, nullptr);

    FramePtr g = GetFrame();
    EXPECT_EQ(g->Type, 0);
    EXPECT_EQ(g->Flags, 0);
    EXPECT_EQ(g->Ext, 0);
    EXPECT_EQ(g->StreamID, 0u);
    EXPECT_FALSE(g->Payload.present());
  }
  PutFrame(FramePtr());  // an empty pointer does nothing
}

TEST(FramePoolTest, DecodedRecordsMayBeReturned) {
  std::vector<uint8_t> in = {0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 42};
  auto f = Decode(in);
  ASSERT_TRUE(f.ok());
  PutFrame(std::move(f.value()));
  FramePtr g = GetFrame();
  EXPECT_FALSE(g->Payload.present());
}

// Many threads take, fill, encode, decode and return records and buffers at
// once; every record must come out of the pool cleared and every encoding must
// hold exactly what its thread wrote.
TEST(FramePoolTest, ConcurrentUse) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      std::vector<uint8_t> payload;
      for (int i = 0; i < kRounds; ++i) {
        FramePtr f = GetFrame();
        if (f->Type != 0 || f->StreamID != 0 || f->Payload.present()) ++failures;
        // Sizes on both sides of the pooled buffer boundary.
        payload.assign(static_cast<size_t>((i * 37 + t * 101) % 9000), static_cast<uint8_t>(t));
        f->Type = static_cast<FrameType>(t + 1);
        f->StreamID = static_cast<uint32_t>(i);
        f->Payload = PayloadBytes::view(payload);
        auto enc = EncodePooled(f.get());
        if (!enc.ok()) {
          ++failures;
          continue;
        }
        FramePtr back = GetFrame();
        if (!DecodeInto(*back, enc->bytes()).ok() || back->Type != f->Type ||
            back->StreamID != f->StreamID || back->Payload.size() != payload.size() ||
            (payload.size() > 0 && back->Payload.bytes()[payload.size() - 1] != t)) {
          ++failures;
        }
        if (i % 2 == 0) PutBuffer(std::move(enc.value()));
        PutFrame(std::move(f));
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace kandro::frame
