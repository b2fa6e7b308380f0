// The transfer table on its own: a record per file from its first report
// to its end, the figures read from it, and the binding of cards to the
// service's ids.
#include "app/chat/transfers/transfer_table.h"

#include <array>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kandro::chat {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TransferTable, ReportsAreSampledAndGiveCountsFractionAndSpeed) {
  TransferTable t;
  EXPECT_FALSE(t.fraction("f1"));
  EXPECT_FALSE(t.anyProgress());

  // The first report is taken and measures no speed.
  EXPECT_TRUE(t.sample("f1", 0, 1000, 10.0));
  EXPECT_EQ(t.fraction("f1"), std::optional<double>(0.0));
  ASSERT_TRUE(t.counts("f1"));
  EXPECT_EQ(t.counts("f1")->total, 1000);
  EXPECT_FALSE(t.speed("f1"));
  EXPECT_TRUE(t.anyProgress());

  // Too early: dropped, nothing changes.
  EXPECT_FALSE(t.sample("f1", 500, 1000, 10.05));
  EXPECT_EQ(t.counts("f1")->done, 0);

  // 500 bytes in half a second.
  EXPECT_TRUE(t.sample("f1", 500, 1000, 10.5));
  EXPECT_DOUBLE_EQ(t.fraction("f1").value_or(-1), 0.5);
  EXPECT_DOUBLE_EQ(t.speed("f1").value_or(-1), 1000.0);

  // A count that went back measures nothing: the last speed stays.
  EXPECT_TRUE(t.sample("f1", 400, 1000, 11.0));
  EXPECT_DOUBLE_EQ(t.speed("f1").value_or(-1), 1000.0);
  EXPECT_DOUBLE_EQ(t.fraction("f1").value_or(-1), 0.4);

  // An unknown total gives a fraction of 0; more than announced, over 1.
  EXPECT_TRUE(t.sample("f2", 10, 0, 0));
  EXPECT_EQ(t.fraction("f2"), std::optional<double>(0.0));
  EXPECT_TRUE(t.sample("f3", 30, 20, 0));
  EXPECT_DOUBLE_EQ(t.fraction("f3").value_or(-1), 1.5);
  // Records are the files' own.
  EXPECT_DOUBLE_EQ(t.fraction("f1").value_or(-1), 0.4);
}

TEST(TransferTable, ClocksThatYieldNoNumberNeverGiveASpeedThatIsNotFinite) {
  TransferTable t;
  ASSERT_TRUE(t.sample("f1", 0, 100, 1.0));
  EXPECT_FALSE(t.sample("f1", 50, 100, kNaN));
  EXPECT_EQ(t.counts("f1")->done, 0);
  EXPECT_FALSE(t.speed("f1"));
  // An infinite interval is taken, with a rate of nothing.
  EXPECT_TRUE(t.sample("f1", 60, 100, kInf));
  EXPECT_TRUE(std::isfinite(t.speed("f1").value_or(0)));

  struct Case {
    double speed;
    std::int64_t shown;
  };
  const std::array<Case, 6> shown{{
      {kNaN, 0},
      {kInf, 0},
      {-5, 0},
      {1e300, std::numeric_limits<std::int64_t>::max()},
      {1000.9, 1000},
      {0, 0},
  }};
  for (const Case& c : shown) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(TransferTable::bytesPerSecond(c.speed), c.shown);
  }
}

TEST(TransferTable, AFinishedTransferKeepsItsLastSpeedAndAStoppedOneItsLastReport) {
  TransferTable t;
  ASSERT_TRUE(t.sample("f1", 0, 100, 0));
  ASSERT_TRUE(t.sample("f1", 50, 100, 1));
  t.finish("f1");
  EXPECT_FALSE(t.counts("f1"));
  EXPECT_FALSE(t.speed("f1"));
  EXPECT_DOUBLE_EQ(t.finalSpeed("f1").value_or(-1), 50.0);
  EXPECT_FALSE(t.anyProgress());
  // A next transfer measures afresh; one that ends without a speed keeps
  // the final speed of the one before.
  EXPECT_TRUE(t.sample("f1", 0, 100, 1.05));
  t.finish("f1");
  EXPECT_DOUBLE_EQ(t.finalSpeed("f1").value_or(-1), 50.0);
  // Finished with its first report: no final speed.
  t.finish("f2");
  EXPECT_FALSE(t.finalSpeed("f2"));

  // A stop ends the counts only: a report right after it is too early.
  ASSERT_TRUE(t.sample("f3", 0, 100, 5));
  ASSERT_TRUE(t.sample("f3", 20, 100, 6));
  t.stop("f3");
  EXPECT_FALSE(t.counts("f3"));
  EXPECT_DOUBLE_EQ(t.speed("f3").value_or(-1), 20.0);
  EXPECT_FALSE(t.sample("f3", 30, 100, 6.05));
  EXPECT_TRUE(t.sample("f3", 40, 100, 7));
  EXPECT_DOUBLE_EQ(t.speed("f3").value_or(-1), 20.0);
}

TEST(TransferTable, MediaReportsAreSampledExceptTheLastAndTheFractionStaysWithinOne) {
  TransferTable t;
  EXPECT_FALSE(t.sampleMedia("m1", 1, 10, 0));
  EXPECT_FALSE(t.mediaFraction("m1"));
  t.beginMedia("m1");
  EXPECT_TRUE(t.isMedia("m1"));
  EXPECT_EQ(t.mediaFraction("m1"), std::optional<double>(0.0));
  EXPECT_TRUE(t.sampleMedia("m1", 1, 10, 0));
  EXPECT_DOUBLE_EQ(t.mediaFraction("m1").value_or(-1), 0.1);
  EXPECT_FALSE(t.sampleMedia("m1", 5, 10, 0.05));
  EXPECT_FALSE(t.sampleMedia("m1", 5, 10, kNaN));
  EXPECT_DOUBLE_EQ(t.mediaFraction("m1").value_or(-1), 0.1);
  // The end is taken however soon it comes; a count over the total is 1.
  EXPECT_TRUE(t.sampleMedia("m1", 12, 10, 0.06));
  EXPECT_DOUBLE_EQ(t.mediaFraction("m1").value_or(-1), 1.0);
  // An unknown total is sampled like any report and gives 0.
  EXPECT_TRUE(t.sampleMedia("m1", 5, 0, 0.2));
  EXPECT_EQ(t.mediaFraction("m1"), std::optional<double>(0.0));
  EXPECT_FALSE(t.sampleMedia("m1", 5, 0, 0.25));

  t.beginMedia("m2");
  EXPECT_EQ(t.mediaIds(), (std::set<std::string>{"m1", "m2"}));
  // Media is no plain file's progress.
  EXPECT_FALSE(t.anyProgress());
  t.endMedia("m1");
  EXPECT_FALSE(t.isMedia("m1"));
  EXPECT_EQ(t.mediaIds(), (std::set<std::string>{"m2"}));
  // Begun again: from nothing, the first report taken at once.
  t.beginMedia("m2");
  EXPECT_TRUE(t.sampleMedia("m2", 3, 10, 0.26));
}

TEST(TransferTable, CardsAreFoundByTheServiceIdTheyWereBoundTo) {
  TransferTable t;
  t.bind("upload-c1", "c1");
  EXPECT_EQ(t.serviceIdOf("upload-c1"), std::optional<std::string>("c1"));
  EXPECT_EQ(t.cardOf("c1"), std::optional<std::string>("upload-c1"));
  EXPECT_EQ(t.cardFor("c1"), std::optional<std::string>("upload-c1"));
  EXPECT_FALSE(t.cardOf("upload-c1"));

  // A second card bound to the same id takes it over; the first keeps its
  // binding and is found once the second's is gone.
  t.bind("upload-c2", "c1");
  EXPECT_EQ(t.cardOf("c1"), std::optional<std::string>("upload-c2"));
  t.unbind("upload-c2", "c1");
  EXPECT_FALSE(t.cardOf("c1"));
  EXPECT_FALSE(t.serviceIdOf("upload-c2"));
  EXPECT_EQ(t.cardFor("c1"), std::optional<std::string>("upload-c1"));

  // A card bound again keeps the old id's card until that is unbound.
  t.bind("upload-c1", "r2");
  EXPECT_EQ(t.serviceIdOf("upload-c1"), std::optional<std::string>("r2"));
  EXPECT_FALSE(t.cardFor("c1"));
  EXPECT_EQ(t.cardFor("r2"), std::optional<std::string>("upload-c1"));
}

TEST(TransferTable, CopiesAreFoundThroughTheBindingAndForgottenWhenGone) {
  TransferTable t;
  EXPECT_FALSE(t.downloadedPath("upload-c1"));
  t.keepSource("upload-c1", "/home/me/a.pdf");
  EXPECT_EQ(t.source("upload-c1"), std::optional<QString>("/home/me/a.pdf"));
  t.keepCopy("upload-c1", "/downloads/a.pdf");
  EXPECT_EQ(t.downloadedPath("upload-c1"), std::optional<std::string>("/downloads/a.pdf"));

  // By the service's id, and by another card bound to that id.
  t.bind("upload-c1", "c1");
  EXPECT_EQ(t.downloadedPath("c1"), std::optional<std::string>("/downloads/a.pdf"));
  t.bind("upload-c9", "c1");
  t.bind("upload-c1", "c1");
  EXPECT_EQ(t.downloadedPath("upload-c9"), std::optional<std::string>("/downloads/a.pdf"));

  t.forgetSource("upload-c1");
  EXPECT_FALSE(t.source("upload-c1"));
  t.keepCopy("f2", "/downloads/kept.bin");
  t.forgetCopiesIf([](const QString& path) { return path.endsWith(".pdf"); });
  EXPECT_FALSE(t.downloadedPath("upload-c1"));
  EXPECT_EQ(t.downloadedPath("f2"), std::optional<std::string>("/downloads/kept.bin"));
}

TEST(TransferTable, FilesUnderWayAndInterruptedOnesAreSetsOfTheirOwn) {
  TransferTable t;
  t.setUploading("upload-c1", true);
  t.setDownloading("f1", true);
  t.beginMedia("m1");
  EXPECT_EQ(t.uploadingIds(), (std::set<std::string>{"upload-c1"}));
  EXPECT_EQ(t.downloadingIds(), (std::set<std::string>{"f1"}));
  EXPECT_TRUE(t.isDownloading("f1"));
  EXPECT_FALSE(t.isDownloading("upload-c1"));
  t.setDownloading("f1", false);
  t.setUploading("never", false);
  EXPECT_TRUE(t.downloadingIds().empty());
  EXPECT_EQ(t.uploadingIds(), (std::set<std::string>{"upload-c1"}));

  EXPECT_TRUE(t.markInterrupted("f1"));
  EXPECT_FALSE(t.markInterrupted("f1"));
  EXPECT_TRUE(t.isInterrupted("f1"));
  EXPECT_EQ(t.interruptedIds(), (std::set<std::string>{"f1"}));
  t.clearInterrupted("f1");
  EXPECT_FALSE(t.isInterrupted("f1"));
  EXPECT_TRUE(t.interruptedIds().empty());
  EXPECT_EQ(t.mediaIds(), (std::set<std::string>{"m1"}));
}

// A transfer the user cancelled ended by the cancel: the end that its
// transfer reports later, with the connection down, does not make it one
// the connection cut off; the file's next transfer can be.
TEST(TransferTable, ACancelledTransferIsNotMarkedInterrupted) {
  TransferTable t;
  t.setUploading("upload-c1", true);
  t.markCancelled("upload-c1");
  t.setUploading("upload-c1", false);
  EXPECT_FALSE(t.markInterrupted("upload-c1"));
  EXPECT_FALSE(t.isInterrupted("upload-c1"));
  t.setUploading("upload-c1", true);
  EXPECT_TRUE(t.markInterrupted("upload-c1"));
  EXPECT_TRUE(t.isInterrupted("upload-c1"));
  // Cancelling a transfer marked before clears the mark.
  t.markCancelled("upload-c1");
  EXPECT_FALSE(t.isInterrupted("upload-c1"));
}

TEST(TransferTable, ACancelIsHeldUntilTheNextDownloadTakesIt) {
  TransferTable t;
  EXPECT_FALSE(t.cancelOf("f1").valid());
  std::promise<void> first;
  t.holdCancel("f1", first.get_future().share());
  EXPECT_TRUE(t.cancelOf("f1").valid());
  std::promise<void> second;
  t.holdCancel("f1", second.get_future().share());
  std::shared_future<void> taken = t.takeCancel("f1");
  ASSERT_TRUE(taken.valid());
  second.set_value();
  EXPECT_EQ(taken.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(t.takeCancel("f1").valid());
  EXPECT_FALSE(t.cancelOf("f1").valid());
}

}  // namespace
}  // namespace kandro::chat
