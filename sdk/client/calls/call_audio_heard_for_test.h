// Audio units that one test client heard, in arrival order, with a wait
// for their count; and an exchange of numbered units between two clients
// in a call, checked whole, in order and equal on each side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/records_call.h"
#include "sdk/client/client.h"

namespace kandro::client::testsupport {

struct HeardAudio {
  void add(uint32_t stream, const frame::MediaHeader& h, std::span<const uint8_t> data) {
    std::lock_guard lk(mu);
    units.push_back({stream, h.Seq, std::vector<uint8_t>(data.begin(), data.end())});
    cv.notify_all();
  }
  bool waitCount(size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(20), [&] { return units.size() >= n; });
  }
  struct Unit {
    uint32_t stream, seq;
    std::vector<uint8_t> data;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Unit> units;
};

// Listens for audio on `c` into `heard`.
inline void listenAudio(Client& c, HeardAudio& heard) {
  c.calls().OnAudioFrame([&heard](uint32_t s, const frame::MediaHeader& h,
                                  std::span<const uint8_t> d) { heard.add(s, h, d); });
}

// The 160-byte unit i of one side.
inline std::vector<uint8_t> audioUnit(size_t i, uint8_t side) {
  std::vector<uint8_t> u(160, side);
  u[0] = static_cast<uint8_t>(i >> 8);
  u[1] = static_cast<uint8_t>(i);
  return u;
}

// `n` units each way between a (on its app stream aStream) and b; each side
// heard the other's units whole, in order, equal, on the sender's wire id.
inline void audioBothWays(Client& a, uint32_t aStream, HeardAudio& atA, Client& b, uint32_t bStream,
                          HeardAudio& atB, size_t n) {
  constexpr size_t kBatch = 50;  // batches stay below the 128-unit send queue
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(
        a.calls().sendAudioFrame(aStream, static_cast<uint32_t>(i * 20), audioUnit(i, 0xA)).ok());
    ASSERT_TRUE(
        b.calls().sendAudioFrame(bStream, static_cast<uint32_t>(i * 20), audioUnit(i, 0xB)).ok());
    if ((i + 1) % kBatch == 0 || i + 1 == n) {
      ASSERT_TRUE(atB.waitCount(i + 1)) << i;
      ASSERT_TRUE(atA.waitCount(i + 1)) << i;
    }
  }
  for (auto [got, wire, side] :
       {std::tuple{&atB, aStream ^ a.calls().streamSalt(), uint8_t{0xA}},
        std::tuple{&atA, bStream ^ b.calls().streamSalt(), uint8_t{0xB}}}) {
    std::lock_guard lk(got->mu);
    ASSERT_EQ(got->units.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(got->units[i].stream, wire);
      EXPECT_EQ(got->units[i].seq, i + 1);
      ASSERT_EQ(got->units[i].data, audioUnit(i, side)) << i;
    }
  }
}

}  // namespace kandro::client::testsupport
