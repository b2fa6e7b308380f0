#include "app/media/view/file_control.h"

#include <gtest/gtest.h>

#include <array>

#include "app/media/view/byte_count_text.h"

namespace kandro::media {
namespace {

TEST(FileControl, ChoosesByStateThenByFirstCondition) {
  struct Case {
    const char* name;
    FileControlInput in;
    FileControl control;
    const char* openPath;
  };
  const std::array<Case, 14> cases{{
      {"own by self id, kept and expired: resend first",
       {"idle", "u1", "u1", true, true, "", ""},
       FileControl::resend,
       ""},
      {"'me' is own whatever the self id",
       {"idle", "me", "u1", true, false, "", ""},
       FileControl::resend,
       ""},
      {"a peer's file with a kept path is not resendable, expired",
       {"idle", "u2", "u1", true, true, "", ""},
       FileControl::expiredNote,
       ""},
      {"a peer's file with a kept path, not expired",
       {"idle", "u2", "u1", true, false, "", ""},
       FileControl::download,
       ""},
      {"own without a kept copy, not expired",
       {"idle", "u1", "u1", false, false, "", ""},
       FileControl::download,
       ""},
      {"own without a kept copy, expired",
       {"idle", "me", "u1", false, true, "", ""},
       FileControl::expiredNote,
       ""},
      {"letter case counts in the own test",
       {"idle", "Me", "u1", true, false, "", ""},
       FileControl::download,
       ""},
      {"white space counts in the own test",
       {"idle", "me ", "u1", true, true, "", ""},
       FileControl::expiredNote,
       ""},
      {"no self id: an empty sender is no own file",
       {"idle", "", "", true, false, "", ""},
       FileControl::download,
       ""},
      {"done without any path",
       {"done", "u2", "u1", false, false, "", ""},
       FileControl::download,
       ""},
      {"done with a recorded download path",
       {"done", "u2", "u1", false, false, "", "/d/a.pdf"},
       FileControl::open,
       "/d/a.pdf"},
      {"done, local path wins, expired does not matter",
       {"done", "u2", "u1", false, true, "/l/a.pdf", "/d/a.pdf"},
       FileControl::open,
       "/l/a.pdf"},
      {"downloading whatever the tables say",
       {"downloading", "me", "u1", true, true, "/l", ""},
       FileControl::downloadProgress,
       ""},
      {"uploaded is an upload under way",
       {"uploaded", "u2", "u1", true, true, "", ""},
       FileControl::uploadProgress,
       ""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileControlChoice choice = fileControl(c.in);
    EXPECT_EQ(choice.control, c.control);
    EXPECT_EQ(choice.openPath, QString::fromUtf8(c.openPath));
  }
}

TEST(FileControl, UnknownStateOffersDownload) {
  EXPECT_EQ(fileControl({"sending", "me", "u1", true, true, "/l", ""}).control,
            FileControl::download);
  EXPECT_EQ(fileControlName(FileControl::uploadProgress), "uploadProgress");
}

TEST(ByteCountText, KilobytesToGigabytesOnly) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const std::array<Case, 12> cases{{
      {0, "0 KB"},
      {-5, "0 KB"},
      {1, "1 KB"},
      {512, "1 KB"},
      {1499, "1 KB"},
      {12'500, "13 KB"},
      {999'400, "999 KB"},
      // Rounding to 1,000 KB moves up a unit.
      {999'600, "1 MB"},
      {1'500'000, "1.5 MB"},
      {52'428'800, "52.4 MB"},
      {2'000'000'000, "2 GB"},
      // No terabytes.
      {3'456'000'000'000, "3456 GB"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(byteCountText(c.bytes), QString::fromLatin1(c.text));
  }
}

TEST(ByteCountText, SpeedsThatCannotBeCountedAreNotShown) {
  EXPECT_EQ(speedText(1'500'000.9), "1.5 MB/s");
  EXPECT_EQ(shownSpeed(2048.7), 2048);
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 0.0, -3.0, 0x1p63, 1e300}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(shownSpeed(bad).has_value());
    EXPECT_EQ(speedText(bad), QString());
  }
  // The largest double below 2^63 still fits.
  EXPECT_TRUE(shownSpeed(0x1.fffffffffffffp62).has_value());
}

}  // namespace
}  // namespace kandro::media
