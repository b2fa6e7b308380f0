#include "pkg/frame/frame.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/priority.h"

namespace kandro::frame {
namespace {

TEST(PayloadBytesTest, DistinguishesNoneEmptyViewAndOwned) {
  std::vector<uint8_t> buf = {1, 2, 3};

  PayloadBytes none;
  EXPECT_FALSE(none.present());
  EXPECT_TRUE(none.empty());

  PayloadBytes emptyView = PayloadBytes::view({});
  EXPECT_TRUE(emptyView.present());
  EXPECT_TRUE(emptyView.empty());

  PayloadBytes v = PayloadBytes::view(buf);
  EXPECT_FALSE(v.owned());
  EXPECT_EQ(v.data(), buf.data());

  PayloadBytes o = PayloadBytes::copyOf(std::span<const uint8_t>(buf));
  EXPECT_TRUE(o.owned());
  EXPECT_NE(o.data(), buf.data());
  EXPECT_EQ(o.size(), 3u);

  EXPECT_EQ(PayloadBytes::copyOf(std::string_view("{}")).text(), "{}");
}

TEST(PayloadBytesTest, CopyOfViewAliasesCopyOfOwnedDoesNot) {
  std::vector<uint8_t> buf = {9, 8, 7};
  PayloadBytes v = PayloadBytes::view(buf);
  PayloadBytes vCopy = v;
  EXPECT_EQ(vCopy.data(), buf.data());

  PayloadBytes o = PayloadBytes::own({4, 5, 6});
  PayloadBytes oCopy = o;
  EXPECT_NE(oCopy.data(), o.data());
  EXPECT_EQ(std::vector<uint8_t>(oCopy.bytes().begin(), oCopy.bytes().end()),
            (std::vector<uint8_t>{4, 5, 6}));

  // A moved owned payload keeps pointing at its own bytes.
  const uint8_t* before = o.data();
  PayloadBytes moved = std::move(o);
  EXPECT_EQ(moved.data(), before);
  EXPECT_EQ(moved.size(), 3u);
}

TEST(PayloadBytesTest, ResetDropsEverything) {
  PayloadBytes o = PayloadBytes::own(std::vector<uint8_t>(100, 1));
  o.reset();
  EXPECT_FALSE(o.present());
  EXPECT_EQ(o.size(), 0u);
}

// A shared payload is the buffer's first bytes, copied by sharing; its maker
// gets the buffer back (the only holder again) once every payload holding it
// is reset, cleared with its frame, or gone.
TEST(PayloadBytesTest, SharedPayloadHoldsItsBufferUntilTheLastHolderGoes) {
  auto buf = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3, 4, 5});
  PayloadBytes p = PayloadBytes::shared(buf, 3);
  EXPECT_TRUE(p.present());
  EXPECT_TRUE(p.owned());
  EXPECT_EQ(p.data(), buf->data());
  EXPECT_EQ(std::vector<uint8_t>(p.bytes().begin(), p.bytes().end()),
            (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(PayloadBytes::shared(buf, 9).size(), 5u);  // never past the buffer

  PayloadBytes copy = p;
  EXPECT_EQ(copy.data(), buf->data());
  {
    FramePtr f = GetFrame();
    f->Payload = std::move(copy);
    EXPECT_EQ(buf.use_count(), 3);
  }
  EXPECT_EQ(buf.use_count(), 2);
  p.reset();
  EXPECT_FALSE(p.present());
  EXPECT_EQ(buf.use_count(), 1);
}

enum class Op { Priority, DeliveryStatus, Persistent };

struct FlagCase {
  const char* name;
  uint8_t flags;
  Op op;
  uint8_t arg;
  uint8_t wantFlags;
  uint8_t wantPriority;
  uint8_t wantStatus;
  bool wantPersistent;
};

TEST(FrameTest, FlagAccessors) {
  constexpr std::array<FlagCase, 8> cases = {{
      {"priority masks to five bits and keeps status", 0x40, Op::Priority, 0x25, 0x45, 0x05, 0x40,
       false},
      {"status passed in place keeps priority", 0x03, Op::DeliveryStatus, 0x7F, 0x63, 0x03, 0x60,
       false},
      {"clearing persistent clears status top bit", 0xE4, Op::Persistent, 0, 0x64, 0x04, 0x60,
       false},
      {"setting persistent sets status top bit", 0x01, Op::Persistent, 1, 0x81, 0x01, 0x80, true},
      {"status 0x80 reads as persistent", 0x00, Op::DeliveryStatus, 0x80, 0x80, 0x00, 0x80, true},
      {"media status 0x20 is not persistent", 0x1F, Op::DeliveryStatus, 0x20, 0x3F, 0x1F, 0x20,
       false},
      {"priority 16 on zero flags", 0x00, Op::Priority, 16, 0x10, 16, 0x00, false},
      {"priority zero clears only priority", 0xFF, Op::Priority, 0, 0xE0, 0, 0xE0, true},
  }};
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame f;
    f.Flags = c.flags;
    switch (c.op) {
      case Op::Priority:
        f.SetPriority(c.arg);
        break;
      case Op::DeliveryStatus:
        f.SetDeliveryStatus(c.arg);
        break;
      case Op::Persistent:
        f.SetPersistent(c.arg != 0);
        break;
    }
    EXPECT_EQ(f.Flags, c.wantFlags);
    EXPECT_EQ(f.GetPriority(), c.wantPriority);
    EXPECT_EQ(f.GetDeliveryStatus(), c.wantStatus);
    EXPECT_EQ(f.IsPersistent(), c.wantPersistent);
  }
}

// Every priority value lands in exactly one lane: 1 and 2 high, 8 and 16 low,
// the rest (combinations of the used values too) normal; the delivery-status
// bits above the priority field never change the lane.
TEST(PriorityLaneTest, EachPriorityValueHasOneLane) {
  for (unsigned p = 0; p <= kPriorityMask; ++p) {
    SCOPED_TRACE(p);
    const PriorityLane want = (p == 1 || p == 2)    ? PriorityLane::High
                              : (p == 8 || p == 16) ? PriorityLane::Low
                                                    : PriorityLane::Normal;
    EXPECT_EQ(laneOf(static_cast<uint8_t>(p)), want);
    Frame f;
    f.Flags = static_cast<uint8_t>(0xE0 | p);
    EXPECT_EQ(laneOf(f), want);
  }
}

}  // namespace
}  // namespace kandro::frame
