#include "pkg/e2ee/codeword.h"

#include <set>

#include <gtest/gtest.h>

#include "pkg/e2ee/codeword_words.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::hex;

std::string_view labelNamed(const std::string& name) {
  if (name == "kBackup") return labels::kBackup;
  if (name == "kCodewordProof") return labels::kCodewordProof;
  ADD_FAILURE() << "unknown label " << name;
  return {};
}

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ' ') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

TEST(CodewordWords, IsTheStandardList) {
  const auto& list = codewordWordList();
  EXPECT_EQ(list.front(), "abandon");
  EXPECT_EQ(list[1], "ability");
  EXPECT_EQ(list[1024], "length");
  EXPECT_EQ(list.back(), "zoo");
  EXPECT_EQ(std::set<std::string_view>(list.begin(), list.end()).size(), 2048u);
}

TEST(NewCodeword, EightListWordsWithSingleBlanks) {
  const auto& list = codewordWordList();
  const std::set<std::string_view> known(list.begin(), list.end());
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto cw = NewCodeword();
    ASSERT_TRUE(cw.ok());
    const auto words = split(*cw);
    ASSERT_EQ(words.size(), kCodewordWords) << *cw;
    for (auto w : words) EXPECT_TRUE(known.count(w)) << w;
    EXPECT_EQ(NormalizeCodeword(*cw), *cw);
    seen.insert(*cw);
  }
  EXPECT_GT(seen.size(), 1u);
}

TEST(CodewordOf, MapsPositionsToWords) {
  const std::array<uint16_t, 8> idx{0, 1, 2, 3, 2045, 2046, 2047, 0};
  EXPECT_EQ(codewordOf(idx), "abandon ability able about zero zone zoo abandon");
}

TEST(NormalizeCodeword, CanonicalForm) {
  const std::array<std::pair<const char*, const char*>, 6> cases{{
      {"Abandon  ABILITY\table about ", "abandon ability able about"},
      {"\n\r abandon\v\fability\r\n", "abandon ability"},
      {"abandon\xc2\xa0"
       "ability\xe3\x80\x80"
       "able",
       "abandon ability able"},
      {"\xc3\x84pfel \xce\xa3\xce\x9f\xce\xa6", "\xc3\xa4pfel \xcf\x83\xce\xbf\xcf\x86"},
      {"   ", ""},
      {"ab\xff\xfe CD", "ab\xff\xfe cd"},
  }};
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(NormalizeCodeword(in), want);
  }
}

TEST(NormalizeUser, TrimsAndLowers) {
  EXPECT_EQ(normalizeUser("  Alice@Example.ORG\n"), "alice@example.org");
  EXPECT_EQ(normalizeUser("Bob Smith"), "bob smith");
  EXPECT_EQ(normalizeUser("\xe3\x80\x80\xc3\x84lice"), "\xc3\xa4lice");
}

TEST(CodewordSaltOf, MatchesIndependentValues) {
  const auto vectors = testing::loadVectors("codeword_vectors.json");
  for (const auto& c : vectors.at("salt")) {
    const auto user = c.at("user").get<std::string>();
    SCOPED_TRACE(user);
    auto salt = codewordSaltOf(labelNamed(c.at("label")), user);
    ASSERT_TRUE(salt.ok());
    EXPECT_EQ(hex(*salt), c.at("salt").get<std::string>());
  }
  auto a = codewordSaltOf(labels::kBackup, "bob");
  auto b = codewordSaltOf(labels::kBackup, "bob2");
  auto c = codewordSaltOf(labels::kCodewordProof, "bob");
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
}

TEST(CodewordKDF, MatchesArgon2idComputedIndependently) {
  // Each derivation fills 64 MiB: the vectors cover both labels once, from a
  // typed (non-normalised) codeword and user id.
  const auto vectors = testing::loadVectors("codeword_vectors.json");
  std::vector<std::string> keys;
  for (const auto& c : vectors.at("kdf")) {
    SCOPED_TRACE(c.at("label").get<std::string>());
    auto key = codewordKDF(labelNamed(c.at("label")), c.at("codeword").get<std::string>(),
                           c.at("user").get<std::string>());
    ASSERT_TRUE(key.ok()) << key.error().message();
    EXPECT_EQ(hex(key->span()), c.at("key").get<std::string>());
    keys.push_back(hex(key->span()));
  }
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
}

TEST(CodewordKDF, AcceptsAnyWordCount) {
  auto key = codewordKDF(labels::kBackup, "abandon ability able about above absent absorb", "bob");
  ASSERT_TRUE(key.ok());
  EXPECT_EQ(key->size(), 32u);
}

}  // namespace
}  // namespace kandro::e2ee
