#include "sdk/client/files/sent_file_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace kandro::client {
namespace {

e2ee::Bytes keyNo(uint8_t n) { return e2ee::Bytes{std::vector<uint8_t>(32, n)}; }

std::string held(SentFileKeys& keys, const std::string& id, const std::string& digest) {
  auto k = keys.keyOf(id, digest);
  return k ? k->String() : std::string("none");
}

TEST(SentFileKeys, TheSameContentUnderTheSameIdKeepsItsKeyAndNothingElseShares) {
  SentFileKeys keys;
  EXPECT_FALSE(keys.holds("f1"));
  keys.remember("f1", "d1", keyNo(1));
  EXPECT_TRUE(keys.holds("f1"));
  EXPECT_EQ(held(keys, "f1", "d1"), keyNo(1).String());  // sent again
  EXPECT_EQ(held(keys, "f2", "d1"), "none");             // the same content under another id
  EXPECT_EQ(held(keys, "f1", "d2"), "none");             // other content under the id
  // Other content sealed under the id: its key is then the id's.
  keys.remember("f1", "d2", keyNo(2));
  EXPECT_EQ(held(keys, "f1", "d2"), keyNo(2).String());
  EXPECT_EQ(held(keys, "f1", "d1"), "none");  // the first key is not brought back
}

TEST(SentFileKeys, TheOldestItemIsForgottenBeyondTheLimit) {
  SentFileKeys keys;
  for (size_t i = 0; i < SentFileKeys::kMaxItems; ++i) {
    keys.remember("f" + std::to_string(i), "d", keyNo(static_cast<uint8_t>(i)));
  }
  keys.remember("f0", "d", keyNo(200));  // replacing keeps its place
  EXPECT_TRUE(keys.holds("f0"));
  keys.remember("f-new", "d", keyNo(201));
  EXPECT_FALSE(keys.holds("f0"));  // the limit was passed: f0 was the oldest
  EXPECT_TRUE(keys.holds("f1"));
  EXPECT_EQ(held(keys, "f-new", "d"), keyNo(201).String());
}

}  // namespace
}  // namespace kandro::client
