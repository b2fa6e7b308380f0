#include "app/platform/keychain_strings.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

constexpr const char* kSvc = KeychainStrings::kSeqsService;

class KeychainStringsTest : public testing::Test {
 protected:
  std::shared_ptr<MemoryKeychainStore> mem_ = std::make_shared<MemoryKeychainStore>();
  KeychainStrings strings_{mem_};
};

TEST_F(KeychainStringsTest, WriteTrimsAndNeverReplacesWithNothing) {
  strings_.write("  {\"peer\":[1,2]}\r\n", kSvc, "alice");
  EXPECT_EQ(strings_.read(kSvc, "alice"), QString("{\"peer\":[1,2]}"));

  struct Case {
    const char* name;
    const char* text;
  };
  constexpr std::array<Case, 4> kKeep{{
      {"empty object", "{}"},
      {"padded empty object", " \t{}\n"},
      {"white space only", " \n\t "},
      {"empty", ""},
  }};
  for (const Case& c : kKeep) {
    SCOPED_TRACE(c.name);
    strings_.write(c.text, kSvc, "alice");
    EXPECT_EQ(strings_.read(kSvc, "alice"), QString("{\"peer\":[1,2]}"));
  }

  strings_.write("{\"peer\":[3]}", kSvc, "alice");
  EXPECT_EQ(strings_.read(kSvc, "alice"), QString("{\"peer\":[3]}"));
  EXPECT_EQ(mem_->size(), 1u);
}

TEST_F(KeychainStringsTest, EmptyAccountNeverReachesTheStore) {
  strings_.write("{\"a\":1}", kSvc, "");
  strings_.writeCmdSeq(5, "");
  EXPECT_EQ(mem_->size(), 0u);
  ASSERT_TRUE(mem_->write(kSvc, "", "{\"a\":1}"));
  EXPECT_FALSE(strings_.read(kSvc, ""));
  EXPECT_FALSE(strings_.readCmdSeq(""));
  strings_.remove(kSvc, "");
  EXPECT_EQ(mem_->size(), 1u);
}

TEST_F(KeychainStringsTest, StoredBytesThatAreNotTextReadAsAbsent) {
  ASSERT_TRUE(mem_->write(kSvc, "alice", QByteArray("\xff\xfe{}", 4)));
  EXPECT_FALSE(strings_.read(kSvc, "alice"));
  ASSERT_TRUE(mem_->write(kSvc, "alice", QByteArray()));
  EXPECT_FALSE(strings_.read(kSvc, "alice"));
}

TEST_F(KeychainStringsTest, CountersKeepTheStoredValueOverZero) {
  strings_.writeCmdSeq(42, "alice");
  EXPECT_EQ(strings_.readCmdSeq("alice"), 42u);
  strings_.writeCmdSeq(0, "alice");
  EXPECT_EQ(strings_.readCmdSeq("alice"), 42u);
  strings_.writeFileSeq(UINT64_MAX, "alice");
  EXPECT_EQ(strings_.readFileSeq("alice"), UINT64_MAX);
  EXPECT_EQ(mem_->read(KeychainStrings::kFileSeqService, "alice"),
            QByteArray("18446744073709551615"));
  strings_.deleteCmdSeq("alice");
  EXPECT_FALSE(strings_.readCmdSeq("alice"));
  EXPECT_EQ(strings_.readFileSeq("alice"), UINT64_MAX);
  strings_.deleteFileSeq("alice");
  EXPECT_FALSE(strings_.readFileSeq("alice"));
}

TEST_F(KeychainStringsTest, AnAccountsCursorsGoTogetherAndOnlyItsOwn) {
  for (const char* account : {"alice", "bob"}) {
    strings_.write("{\"peer\":[1]}", KeychainStrings::kSeqsService, account);
    strings_.write("{\"f\":1}", KeychainStrings::kSeenFilesService, account);
    strings_.write("{\"c\":2}", KeychainStrings::kResyncCursorsService, account);
    strings_.writeCmdSeq(7, account);
    strings_.writeFileSeq(9, account);
  }
  ASSERT_EQ(mem_->size(), 10u);
  strings_.removeAccountCursors("alice");
  EXPECT_EQ(mem_->size(), 5u);
  EXPECT_FALSE(strings_.read(KeychainStrings::kSeqsService, "alice"));
  EXPECT_FALSE(strings_.readCmdSeq("alice"));
  EXPECT_FALSE(strings_.readFileSeq("alice"));
  EXPECT_EQ(strings_.read(KeychainStrings::kResyncCursorsService, "bob"), QString("{\"c\":2}"));
  EXPECT_EQ(strings_.readFileSeq("bob"), 9u);
}

TEST(KeychainCounterParseTest, Table) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<uint64_t> want;
  };
  const std::array<Case, 14> kCases{{
      {"plain", "42", 42},
      {"plus sign", "+42", 42},
      {"leading zeros", "007", 7},
      {"minus zero", "-0", 0},
      {"minus zeros", "-000", 0},
      {"minus non-zero", "-1", std::nullopt},
      {"letter after digits", "42a", std::nullopt},
      {"sign only", "+", std::nullopt},
      {"double sign", "+-1", std::nullopt},
      {"inner blank", "4 2", std::nullopt},
      {"largest", "18446744073709551615", UINT64_MAX},
      {"one past largest", "18446744073709551616", std::nullopt},
      {"far too large", "99999999999999999999", std::nullopt},
      {"non-ASCII digit", "\xd9\xa3", std::nullopt},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeychainStrings::parseCounter(QString::fromUtf8(c.text)), c.want);
  }
}

TEST_F(KeychainStringsTest, StoredCounterTextIsParsedOnRead) {
  ASSERT_TRUE(mem_->write(KeychainStrings::kCmdSeqService, "alice", "12x"));
  EXPECT_FALSE(strings_.readCmdSeq("alice"));
  ASSERT_TRUE(mem_->write(KeychainStrings::kCmdSeqService, "alice", "+12"));
  EXPECT_EQ(strings_.readCmdSeq("alice"), 12u);
}

}  // namespace
}  // namespace kandro::app
