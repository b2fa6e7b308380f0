// Video frames that one test client saw, in arrival order, with a wait for
// their count; and an exchange of numbered frames of 1 to 70 KB between two
// clients in a call, checked whole, in order and equal on each side.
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

struct SeenVideo {
  void add(uint32_t stream, const frame::MediaHeader& h, bool keyframe,
           std::span<const uint8_t> data) {
    std::lock_guard lk(mu);
    frames.push_back({stream, h.Seq, h.PTS, keyframe, {data.begin(), data.end()}});
    cv.notify_all();
  }
  bool waitCount(size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(20), [&] { return frames.size() >= n; });
  }
  struct Frame {
    uint32_t stream, seq, pts;
    bool keyframe;
    std::vector<uint8_t> data;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Frame> frames;
};

inline void watchVideo(Client& c, SeenVideo& seen) {
  c.calls().OnVideoFrame([&seen](uint32_t s, const frame::MediaHeader& h, bool key,
                                 std::span<const uint8_t> d) { seen.add(s, h, key, d); });
}

// Frame i of one side: 1 KB to 70 KB (the largest and the smallest early),
// every 30th a keyframe, its bytes marked with the side and the number.
inline size_t videoSize(size_t i) {
  if (i == 0) return 70'000;
  if (i == 1) return 1'000;
  return 1'000 + (i * 7'919) % 69'001;
}
inline bool videoKeyframe(size_t i) { return i % 30 == 0; }
inline std::vector<uint8_t> videoFrame(size_t i, uint8_t side) {
  std::vector<uint8_t> f(videoSize(i));
  for (size_t j = 0; j < f.size(); ++j) f[j] = static_cast<uint8_t>(side + i * 31 + j);
  return f;
}

// `n` frames each way between a (on its app stream aStream) and b, one frame
// each way at a time so that the video queue never overflows; each side saw
// the other's frames whole, in order, equal, on the sender's wire id.
inline void videoBothWays(Client& a, uint32_t aStream, SeenVideo& atA, Client& b, uint32_t bStream,
                          SeenVideo& atB, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto pts = static_cast<uint32_t>(i * 3000);
    ASSERT_TRUE(a.calls().sendVideoFrame(aStream, pts, videoKeyframe(i), videoFrame(i, 0xA)).ok())
        << i;
    ASSERT_TRUE(b.calls().sendVideoFrame(bStream, pts, videoKeyframe(i), videoFrame(i, 0xB)).ok())
        << i;
    ASSERT_TRUE(atB.waitCount(i + 1)) << i;
    ASSERT_TRUE(atA.waitCount(i + 1)) << i;
  }
  for (auto [seen, wire, side] :
       {std::tuple{&atB, aStream ^ a.calls().streamSalt(), uint8_t{0xA}},
        std::tuple{&atA, bStream ^ b.calls().streamSalt(), uint8_t{0xB}}}) {
    std::lock_guard lk(seen->mu);
    ASSERT_EQ(seen->frames.size(), n);
    for (size_t i = 0; i < n; ++i) {
      const auto& f = seen->frames[i];
      EXPECT_EQ(f.stream, wire);
      EXPECT_EQ(f.seq, i + 1);
      EXPECT_EQ(f.pts, i * 3000);
      EXPECT_EQ(f.keyframe, videoKeyframe(i));
      ASSERT_EQ(f.data, videoFrame(i, side)) << i;
    }
  }
}

}  // namespace kandro::client::testsupport
