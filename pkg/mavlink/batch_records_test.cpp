// Length-prefixed packet records: the prefix encoding and the split, with the
// malformed and cut records that end it.
#include "pkg/mavlink/batch_records.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::mavlink {
namespace {

using Bytes = std::vector<uint8_t>;

std::vector<Bytes> split(const Bytes& b) {
  std::vector<Bytes> out;
  for (auto s : splitBatchRaw(b)) out.emplace_back(s.begin(), s.end());
  return out;
}

TEST(BatchRecords, PrefixEncoding) {
  struct Case {
    const char* name;
    size_t len;
    Bytes prefix;
  };
  const std::array cases = {
      Case{"empty packet", 0, {0x00}},
      Case{"one byte prefix", 127, {0x7F}},
      Case{"two byte prefix", 128, {0x80, 0x01}},
      Case{"largest batched packet", 200, {0xC8, 0x01}},
      Case{"three byte prefix", 16384, {0x80, 0x80, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packet(c.len, 0xAB);
    Bytes out;
    appendBatchRecord(out, packet);
    ASSERT_EQ(out.size(), c.prefix.size() + c.len);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.prefix.size())), c.prefix);
    auto back = split(out);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], packet);
  }
}

TEST(BatchRecords, SplitStopsAtTheFirstBadRecord) {
  Bytes three{0xFE, 1, 2};
  Bytes fifty(50, 0x33);
  struct Case {
    const char* name;
    Bytes records;
    std::vector<Bytes> want;
  };
  Bytes cut{0x03, 0xFE, 1, 2, 0xC8, 0x01};  // 3 bytes, then a record declaring 200
  cut.resize(cut.size() + fifty.size(), 0x33);
  Bytes fiveMore{0x03, 0xFE, 1, 2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x02};
  Bytes prefixCut{0x03, 0xFE, 1, 2, 0x80};
  Bytes huge{0x03, 0xFE, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};  // 35-bit length
  Bytes two{0x03, 0xFE, 1, 2, 0x00, 0x02, 9, 9};
  const std::array cases = {
      Case{"declared length past the end", cut, {three}},
      Case{"fifth prefix byte still continues", fiveMore, {three}},
      Case{"prefix cut at the end", prefixCut, {three}},
      Case{"length beyond 32 bits", huge, {three}},
      Case{"empty records in between", two, {three, {}, {9, 9}}},
      Case{"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.records), c.want);
  }
}

}  // namespace
}  // namespace kandro::mavlink
