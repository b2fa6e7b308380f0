#include "sdk/client/files/sent_file_keys.h"

#include <gtest/gtest.h>

namespace kandro::client {
namespace {

std::string hex(const e2ee::Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); ++i) {
    out += digits[b.data()[i] >> 4];
    out += digits[b.data()[i] & 15];
  }
  return out;
}

std::string key(SentFileKeys& keys, const std::string& id, const std::string& digest) {
  auto k = keys.keyFor(id, digest);
  EXPECT_TRUE(k.ok());
  EXPECT_EQ(k.ok() ? k->size() : 0u, 32u);
  return k.ok() ? hex(*k) : std::string();
}

TEST(SentFileKeys, TheSameContentUnderTheSameIdKeepsItsKeyAndNothingElseShares) {
  SentFileKeys keys;
  const std::string first = key(keys, "f1", "d1");
  EXPECT_EQ(key(keys, "f1", "d1"), first);  // sent again
  EXPECT_NE(key(keys, "f2", "d1"), first);  // the same content under another id
  // Other content under the id: a key of its own, which is then the id's.
  const std::string changed = key(keys, "f1", "d2");
  EXPECT_NE(changed, first);
  EXPECT_EQ(key(keys, "f1", "d2"), changed);
  EXPECT_NE(key(keys, "f1", "d1"), first);  // the first key is not brought back
}

TEST(SentFileKeys, TheOldestItemIsForgottenBeyondTheLimit) {
  SentFileKeys keys;
  const std::string first = key(keys, "f0", "d");
  const std::string second = key(keys, "f1", "d");
  for (size_t i = 2; i <= SentFileKeys::kMaxItems; ++i) key(keys, "f" + std::to_string(i), "d");
  EXPECT_NE(key(keys, "f0", "d"), first);   // the limit was passed: f0 was the oldest
  EXPECT_NE(key(keys, "f1", "d"), second);  // f0's return pushed f1 out
  EXPECT_EQ(key(keys, "f0", "d"), key(keys, "f0", "d"));
}

}  // namespace
}  // namespace kandro::client
