// The dedup cursor exports: fallbacks, seeds that never lower a value, and
// the export -> seed -> export round trip.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sdk/mobile/kandro.h"

namespace {

std::string take(char* s) {
  EXPECT_NE(s, nullptr);
  std::string out = s ? s : "";
  Kandro_FreeString(s);
  return out;
}

char* doc(const char* s) { return const_cast<char*>(s); }

class Cursors : public ::testing::Test {
 protected:
  void SetUp() override {
    h = Kandro_NewClient(doc(R"({"addr":"127.0.0.1:1","mode":"ws"})"));
    ASSERT_NE(h, 0u);
  }
  void TearDown() override { Kandro_Close(h); }
  unsigned long long h = 0;
};

TEST_F(Cursors, FallbacksForUnknownHandlesAndEmptyClients) {
  for (unsigned long long unknown : {0ull, 999999ull}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(take(Kandro_ExportReceivedSeqs(unknown)), "{}");
    EXPECT_EQ(take(Kandro_ExportSeenFileNotifs(unknown)), "{}");
    EXPECT_EQ(take(Kandro_ExportResyncCursors(unknown)), "{}");
    EXPECT_EQ(Kandro_ExportReceivedCmdSeq(unknown), 0u);
    EXPECT_EQ(Kandro_ExportReceivedFileSeq(unknown), 0u);
    EXPECT_EQ(Kandro_SeedReceivedSeqs(unknown, doc("{}")), -1);
    EXPECT_EQ(Kandro_SeedReceivedCmdSeq(unknown, 1), -1);
    EXPECT_EQ(Kandro_SeedReceivedFileSeq(unknown, 1), -1);
    EXPECT_EQ(Kandro_SeedSeenFileNotifs(unknown, doc("{}")), -1);
    EXPECT_EQ(Kandro_SeedResyncCursors(unknown, doc("{}")), -1);
  }
  EXPECT_EQ(take(Kandro_ExportReceivedSeqs(h)), "{}");
  EXPECT_EQ(take(Kandro_ExportSeenFileNotifs(h)), "{}");
  EXPECT_EQ(take(Kandro_ExportResyncCursors(h)), "{}");
}

TEST_F(Cursors, BadDocumentsApplyNothing) {
  const std::array<const char*, 8> bad{nullptr,
                                       "",
                                       "nope",
                                       R"({"alice":-1,"bob":4})",
                                       R"({"alice":1.5,"bob":4})",
                                       R"({"alice":"4","bob":4})",
                                       R"({"alice":18446744073709551616,"bob":4})",
                                       "[4]"};
  for (const char* d : bad) {
    SCOPED_TRACE(d ? d : "NULL");
    EXPECT_EQ(Kandro_SeedReceivedSeqs(h, doc(d)), -1);
    EXPECT_EQ(Kandro_SeedSeenFileNotifs(h, doc(d)), -1);
  }
  EXPECT_EQ(take(Kandro_ExportReceivedSeqs(h)), "{}");
  EXPECT_EQ(take(Kandro_ExportSeenFileNotifs(h)), "{}");
  EXPECT_EQ(Kandro_SeedResyncCursors(h, doc("")), -1);
  EXPECT_EQ(Kandro_SeedResyncCursors(h, doc(R"({"text":{"seq":-1}})")), -1);
  EXPECT_EQ(take(Kandro_ExportResyncCursors(h)), "{}");
}

TEST_F(Cursors, SeedsNeverLowerExceptWhereTheyReplace) {
  EXPECT_EQ(Kandro_SeedReceivedSeqs(h, doc(R"({"alice":5,"":9,"carol":0})")), 0);
  EXPECT_EQ(Kandro_SeedReceivedSeqs(h, doc(R"({"alice":3})")), 0);
  EXPECT_EQ(take(Kandro_ExportReceivedSeqs(h)), R"({"alice":5})");

  EXPECT_EQ(Kandro_SeedReceivedCmdSeq(h, 9), 0);
  EXPECT_EQ(Kandro_SeedReceivedCmdSeq(h, 7), 0);
  EXPECT_EQ(Kandro_SeedReceivedCmdSeq(h, 0), 0);
  EXPECT_EQ(Kandro_ExportReceivedCmdSeq(h), 9u);

  // Seen notifications replace per file; the file counter only rises.
  EXPECT_EQ(Kandro_SeedSeenFileNotifs(h, doc(R"({"f1":9})")), 0);
  EXPECT_EQ(Kandro_SeedSeenFileNotifs(h, doc(R"({"f1":7})")), 0);
  EXPECT_EQ(take(Kandro_ExportSeenFileNotifs(h)), R"({"f1":7})");
  EXPECT_EQ(Kandro_ExportReceivedFileSeq(h), 9u);
  EXPECT_EQ(Kandro_SeedReceivedFileSeq(h, 4), 0);
  EXPECT_EQ(Kandro_ExportReceivedFileSeq(h), 9u);

  // Resync cursors are replaced whole; "{}" empties them.
  EXPECT_EQ(Kandro_SeedResyncCursors(h, doc(R"({"text":{"seq":8,"stream_created":2}})")), 0);
  EXPECT_EQ(Kandro_SeedResyncCursors(h, doc(R"({"cmd":{"seq":1,"stream_created":1}})")), 0);
  EXPECT_EQ(take(Kandro_ExportResyncCursors(h)), R"({"cmd":{"seq":1,"stream_created":1}})");
  EXPECT_EQ(Kandro_SeedResyncCursors(h, doc("{}")), 0);
  EXPECT_EQ(take(Kandro_ExportResyncCursors(h)), "{}");
}

TEST_F(Cursors, ExportSeedExportRoundTrip) {
  ASSERT_EQ(Kandro_SeedReceivedSeqs(h, doc(R"({"bob":18446744073709551615,"alice":2})")), 0);
  ASSERT_EQ(Kandro_SeedSeenFileNotifs(h, doc(R"({"f-2":4,"f-1":3})")), 0);
  ASSERT_EQ(
      Kandro_SeedResyncCursors(h, doc(R"({"history":"h<1>","file":{"seq":0,"stream_created":0},)"
                                      R"("text":{"seq":3,"stream_created":-4}})")),
      0);
  ASSERT_EQ(Kandro_SeedReceivedCmdSeq(h, 11), 0);

  const std::string seqs = take(Kandro_ExportReceivedSeqs(h));
  const std::string seen = take(Kandro_ExportSeenFileNotifs(h));
  const std::string cursors = take(Kandro_ExportResyncCursors(h));
  EXPECT_EQ(cursors, R"({"text":{"seq":3,"stream_created":-4},"file":{"seq":0,"stream_created":0},)"
                     R"("history":"h\u003c1\u003e"})");

  const unsigned long long next = Kandro_NewClient(doc(R"({"addr":"127.0.0.1:1","mode":"ws"})"));
  ASSERT_NE(next, 0u);
  EXPECT_EQ(Kandro_SeedReceivedSeqs(next, doc(seqs.c_str())), 0);
  EXPECT_EQ(Kandro_SeedSeenFileNotifs(next, doc(seen.c_str())), 0);
  EXPECT_EQ(Kandro_SeedResyncCursors(next, doc(cursors.c_str())), 0);
  EXPECT_EQ(Kandro_SeedReceivedCmdSeq(next, Kandro_ExportReceivedCmdSeq(h)), 0);
  EXPECT_EQ(take(Kandro_ExportReceivedSeqs(next)), seqs);
  EXPECT_EQ(take(Kandro_ExportSeenFileNotifs(next)), seen);
  EXPECT_EQ(take(Kandro_ExportResyncCursors(next)), cursors);
  EXPECT_EQ(Kandro_ExportReceivedCmdSeq(next), 11u);
  EXPECT_EQ(Kandro_ExportReceivedFileSeq(next), 4u);
  Kandro_Close(next);
}

}  // namespace
