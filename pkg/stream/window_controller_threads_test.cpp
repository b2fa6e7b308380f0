// One controller shared by a sender, an acknowledgement handler and a thread
// that reports timeouts, as a transfer uses it.
#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "pkg/stream/window_controller.h"

namespace kandro::stream {
namespace {

TEST(WindowControllerThreadsTest, SenderAndAckHandlerShareOneController) {
  constexpr int64_t kChunks = 20'000;
  auto wc = NewWindowController();
  std::atomic<int64_t> sentUpTo{-1};
  std::atomic<bool> done{false};
  std::atomic<bool> boundsHeld{true};

  std::thread sender([&] {
    for (int64_t i = 0; i < kChunks; ++i) {
      while (!wc->CanSend()) std::this_thread::yield();
      wc->MarkSent(i);
      sentUpTo.store(i, std::memory_order_release);
    }
  });
  std::thread acker([&] {
    int64_t acked = -1;
    while (acked < kChunks - 1) {
      const int64_t upTo = sentUpTo.load(std::memory_order_acquire);
      if (upTo <= acked) {
        std::this_thread::yield();
        continue;
      }
      // Every other acknowledgement carries suggestions, as a receiver may.
      const bool hint = upTo % 2 == 0;
      const SendSizes s = wc->OnAck({.AckedUpTo = upTo,
                                     .SuggestedWindow = hint ? 8 + upTo % 64 : 0,
                                     .SuggestedChunk = hint ? 40'000 + upTo : 0});
      if (s.windowSize < kMinWindow || s.windowSize > kMaxWindow || s.chunkSize < kMinChunkSize ||
          s.chunkSize > kMaxChunkSize) {
        boundsHeld = false;
      }
      acked = upTo;
    }
  });
  std::thread timeouts([&] {
    while (!done.load()) {
      wc->OnTimeout();
      const int64_t inFlight = wc->InFlight();
      if (inFlight < 0 || inFlight > kChunks) boundsHeld = false;
      std::this_thread::yield();
    }
  });

  sender.join();
  acker.join();
  done = true;
  timeouts.join();

  EXPECT_TRUE(boundsHeld.load());
  // Every chunk was marked once and the last acknowledgement covered them all.
  EXPECT_EQ(wc->InFlight(), 0);
  EXPECT_TRUE(wc->CanSend());
}

}  // namespace
}  // namespace kandro::stream
