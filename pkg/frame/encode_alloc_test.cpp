// Encoding and releasing frames allocates nothing once the buffer pool is
// warm: not on one thread, and not when frames are encoded on one thread and
// released on another. The program replaces the global operator new to count
// the allocations of the threads that ask for it.
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/codec.h"

namespace {

thread_local bool countAllocations = false;
std::atomic<size_t> allocations{0};

}  // namespace

// The replacements below pair malloc with free; the compiler, seeing a
// replaced delete call free on memory from new, would warn about a mismatch
// that is none here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
  if (countAllocations) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace kandro::frame {
namespace {

// Counts the allocations the calling thread makes while `f` runs.
template <typename F>
size_t allocationsOf(F f) {
  const size_t before = allocations.load();
  countAllocations = true;
  f();
  countAllocations = false;
  return allocations.load() - before;
}

struct SizeCase {
  const char* name;
  size_t payload;
};
// Empty, small, the largest that fits a pool buffer, and one that needs a
// grown buffer (which then serves again like a pooled one).
constexpr std::array<SizeCase, 5> kSizes{{{"empty", 0},
                                          {"64 B", 64},
                                          {"1 KiB", 1024},
                                          {"pool buffer full", kPooledBufferSize - kHeaderSize},
                                          {"grown buffer", 20000}}};

Frame frameOf(const std::vector<uint8_t>& payload) {
  Frame f;
  f.Type = 3;
  f.StreamID = 7;
  f.Payload = PayloadBytes::view(payload);
  return f;
}

TEST(EncodeAllocationTest, SameThreadSteadyStateAllocatesNothing) {
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload(c.payload, 0x42);
    Frame f = frameOf(payload);
    for (int i = 0; i < 4; ++i) (void)EncodePooled(&f);  // warm
    const size_t n = allocationsOf([&] {
      for (int i = 0; i < 1000; ++i) {
        auto enc = EncodePooled(&f);
        ASSERT_TRUE(enc.ok());
        ASSERT_EQ(enc->size(), kHeaderSize + c.payload);
      }
    });
    EXPECT_EQ(n, 0u);
  }
}

// The encodes without a result object allocate nothing either: into a
// buffer of the caller's, and into a pool buffer.
TEST(EncodeAllocationTest, ResultFreeEncodesAllocateNothing) {
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> payload(c.payload, 0x42);
    Frame f = frameOf(payload);
    std::vector<uint8_t> out(kHeaderSize + c.payload);
    for (int i = 0; i < 4; ++i) (void)EncodeToPool(f);  // warm
    const size_t n = allocationsOf([&] {
      for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(EncodeTo(f, out), kHeaderSize + c.payload);
        EncodedFrame enc = EncodeToPool(f);
        ASSERT_EQ(enc.size(), kHeaderSize + c.payload);
      }
    });
    EXPECT_EQ(n, 0u);
  }
}

// Frames encoded on this thread and released on another move through the
// shared pool in batches; once enough buffers exist, neither side allocates.
TEST(EncodeAllocationTest, EncodeHereReleaseThereAllocatesNothing) {
  constexpr size_t kInFlight = 100;
  std::vector<uint8_t> payload(64, 0x42);
  Frame f = frameOf(payload);
  std::vector<EncodedFrame> batch;
  batch.reserve(kInFlight);
  size_t encodeAllocs = 0;
  std::atomic<size_t> releaseAllocs{0};
  for (int round = 0; round < 12; ++round) {
    const bool counted = round >= 2;
    const size_t n = allocationsOf([&] {
      for (size_t i = 0; i < kInFlight; ++i) batch.push_back(std::move(EncodePooled(&f).value()));
    });
    if (counted) encodeAllocs += n;
    std::thread releaser([&] {
      const size_t m = allocationsOf([&] {
        for (auto& e : batch) e.release();
      });
      if (counted) releaseAllocs += m;
    });
    releaser.join();
    batch.clear();
  }
  EXPECT_EQ(encodeAllocs, 0u);
  EXPECT_EQ(releaseAllocs.load(), 0u);
}

// Every buffer given back by a thread that ends returns to the shared pool.
TEST(EncodeAllocationTest, EndingThreadGivesItsBuffersBack) {
  resetBufferPoolForTest();
  std::vector<uint8_t> payload(64, 0x42);
  Frame f = frameOf(payload);
  std::thread([&] {
    std::vector<EncodedFrame> held;
    for (size_t i = 0; i < kWarmBuffers; ++i) held.push_back(std::move(EncodePooled(&f).value()));
    EXPECT_EQ(idleBuffersForTest(), 0u);
    held.clear();  // into this thread's own cache and, past it, the shared pool
    EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);
  }).join();
  EXPECT_EQ(idleBuffersForTest(), kWarmBuffers);
}

}  // namespace
}  // namespace kandro::frame
