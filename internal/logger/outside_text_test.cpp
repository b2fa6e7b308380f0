// Outside text on its way into errors, callbacks and log lines: control
// characters escaped, cut at a character boundary, the original size named.
#include "internal/logger/outside_text.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::logger {
namespace {

TEST(OutsideText, EscapesAndCuts) {
  struct Case {
    const char* name;
    std::string in;
    size_t limit;
    std::string want;
  };
  const std::array<Case, 8> cases{{
      {"plain text unchanged", "server busy", 64, "server busy"},
      {"newline cannot start a line", "a\nlevel=error forged", 64, "a\\nlevel=error forged"},
      {"carriage return and tab", "a\rb\tc", 64, "a\\rb\\tc"},
      {"other controls and DEL", std::string("a\x01") + '\0' + "\x1b[31m\x7f", 64,
       "a\\x01\\x00\\x1b[31m\\x7f"},
      {"UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x98\x80", 64, "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"cut names the whole size", std::string(100, 'x'), 10, "xxxxxxxxxx...[cut, 100 bytes]"},
      {"cut never splits a character", "ab\xC3\xA9\xC3\xA9", 5, "ab\xC3\xA9...[cut, 6 bytes]"},
      {"cut never splits an escape", "abc\n", 4, "abc...[cut, 4 bytes]"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boundedOutsideText(c.in, c.limit), c.want);
  }
}

TEST(OutsideText, TwoHundredKilobytesStayWithinTheBound) {
  std::string huge = "line one\nline two ";
  huge.append(200 * 1024, 'e');
  const std::string out = boundedOutsideText(huge);
  EXPECT_LE(out.size(), kMaxOutsideText + 32);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_EQ(out.rfind("line one\\nline two ", 0), 0u);
  EXPECT_NE(out.find("[cut, " + std::to_string(huge.size()) + " bytes]"), std::string::npos);
}

}  // namespace
}  // namespace kandro::logger
