// ParseMAVHeader against the vectors in testdata/mav_headers.txt.
#include "pkg/mavlink/mavlink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kandro::mavlink {
namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string field;
  while (std::getline(ss, field, ';')) out.push_back(field);
  if (!line.empty() && line.back() == ';') out.emplace_back();
  return out;
}

TEST(ParseMAVHeader, Vectors) {
  std::ifstream in(KANDRO_MAVLINK_TESTDATA "/mav_headers.txt");
  ASSERT_TRUE(in) << "missing vector file";
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto f = splitFields(line);
    ASSERT_EQ(f.size(), 7u) << line;
    SCOPED_TRACE(f[0]);
    ++cases;
    auto got = ParseMAVHeader(fromHex(f[1]));
    ASSERT_EQ(got.has_value(), f[2] == "1");
    if (!got) continue;
    EXPECT_EQ(*got,
              (MAVHeader{
                  static_cast<uint32_t>(std::stoul(f[3])), static_cast<uint8_t>(std::stoul(f[4])),
                  static_cast<uint8_t>(std::stoul(f[5])), static_cast<uint8_t>(std::stoul(f[6]))}));
  }
  EXPECT_GE(cases, 10);
}

}  // namespace
}  // namespace kandro::mavlink
