// Default sizes taken from the settings registry when a controller is made.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "internal/config/registry.h"
#include "pkg/stream/test_clock.h"
#include "pkg/stream/window_controller.h"

namespace kandro::stream {
namespace {

// One stored setting: unset, an integer, or a text.
struct Setting {
  enum class Kind { kUnset, kInteger, kText } kind = Kind::kUnset;
  int64_t number = 0;
  const char* text = "";

  void storeIn(config::Registry& reg, const char* key) const {
    if (kind == Kind::kInteger) reg.set(std::string(key), number);
    if (kind == Kind::kText) reg.set(std::string(key), std::string(text));
  }
};
constexpr Setting kUnset{};
constexpr Setting integer(int64_t n) { return {Setting::Kind::kInteger, n, ""}; }
constexpr Setting text(const char* t) { return {Setting::Kind::kText, 0, t}; }

TEST(WindowControllerSettingsTest, DefaultsComeFromSettings) {
  struct Case {
    std::string_view name;
    Setting window, chunk;
    int64_t wantWindow, wantChunk;
  };
  const std::array cases = {
      Case{"registry without the keys", kUnset, kUnset, 16, 65'536},
      Case{"integers", integer(32), integer(131'072), 32, 131'072},
      Case{"integers written as text", text("48"), text("40000"), 48, 40'000},
      Case{"zero", integer(0), integer(0), 16, 65'536},
      Case{"negative", integer(-5), text("-1"), 16, 65'536},
      Case{"not integers", text("lots"), text("64k"), 16, 65'536},
      // The starting values are taken as they are; only later changes clamp.
      Case{"outside the bounds", integer(1000), integer(1024), 1000, 1024},
      Case{"below the bounds", integer(2), integer(8'000'000), 2, 8'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    config::Registry reg;
    c.window.storeIn(reg, kWindowDefaultKey);
    c.chunk.storeIn(reg, kChunkSizeDefaultKey);
    config::ScopedRegistry scoped(std::move(reg));

    auto wc = NewWindowController();
    EXPECT_EQ(wc->WindowSize(), c.wantWindow);
    EXPECT_EQ(wc->ChunkSize(), c.wantChunk);
    EXPECT_EQ(wc->InFlight(), 0);
  }
}

TEST(WindowControllerSettingsTest, StartingWindowOutsideBoundsIsClampedByLaterChanges) {
  config::Registry reg;
  reg.set(std::string(kWindowDefaultKey), int64_t{1000});
  config::ScopedRegistry scoped(std::move(reg));

  auto halved = NewWindowController();
  halved->OnTimeout();
  EXPECT_EQ(halved->WindowSize(), 500);

  // Steady growth caps at the maximum even from above it.
  TestClock clock;
  auto grown = NewWindowController(clock.fn());
  grown->MarkSent(0);
  clock.advance(std::chrono::milliseconds(30));
  EXPECT_EQ(grown->OnAck({.AckedUpTo = 0, .SuggestedChunk = 65'536}).windowSize, 128);

  // A suggestion below a window of 1000 is a smaller window: taken when idle.
  auto suggested = NewWindowController();
  EXPECT_EQ(suggested->OnAck({.AckedUpTo = -1, .SuggestedWindow = 200}).windowSize, 128);
}

}  // namespace
}  // namespace kandro::stream
