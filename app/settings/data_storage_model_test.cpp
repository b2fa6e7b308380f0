#include "app/settings/data_storage_model.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "app/diagnostics/diagnostic_log_store.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

namespace kandro::settings {
namespace {

using store::KandroChatMessage;

constexpr double kDay = 86400.0;
const store::Date kNow = store::dateFromSeconds(1'800'000'000.0);

QString writeFile(const QString& path, int bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
  return path;
}

class DataStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QDir(media::mediaRootFolder()).removeRecursively();
    QDir(media::downloadsFolder()).removeRecursively();
    app::openUserSettings()->clear();
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok());
    storage_.configure(*ctx);
    chat_ = storage_.chats().ensureChat("bob");
  }

  // A model over the test's store, log and clock, as the page makes it.
  std::unique_ptr<DataStorageModel> makeModel() {
    auto m = std::make_unique<DataStorageModel>();
    m->setStorage(&storage_);
    m->setLogStore(&log_);
    m->now = [] { return kNow; };
    return m;
  }
  // Waits until `model` has finished `count` measurements.
  static bool measured(const DataStorageModel& model, int count) {
    return QTest::qWaitFor([&] { return model.measurements() >= count; }, 20000);
  }
  store::MessagePtr addPhoto(const char* name, double ageDays) {
    const QString path = writeFile(media::mediaRootFolder() + "/photo/" + name, 100);
    auto m = KandroChatMessage::make(
        store::Uuid::random(), chat_->id(), KandroChatMessage::MessageKind::media, "bob", false,
        KandroChatMessage::FileState::done, kNow - store::Seconds(ageDays * kDay));
    m->setMediaType("photo");
    m->setFileId(name);
    m->setFilePath(path.toStdString());
    storage_.context().insert(m);
    return m;
  }

  QTemporaryDir logDir_;
  diagnostics::DiagnosticLogStore log_{
      {std::filesystem::path(logDir_.path().toStdString()) / "log", std::nullopt,
       std::filesystem::path(logDir_.path().toStdString()) / "legacy"},
      true};
  store::StorageService storage_;
  store::ChatPtr chat_;
};

TEST_F(DataStorageTest, MeasuresThenClearsWhatTheUserConfirms) {
  writeFile(media::mediaRootFolder() + "/photo/p.jpg", 1500);
  writeFile(media::mediaRootFolder() + "/gif/g.gif", 500);
  writeFile(media::downloadsFolder() + "/doc.pdf", 2000);
  auto model = makeModel();
  // Nothing is known before the first measurement.
  EXPECT_FALSE(model->hasBytes("photo"));
  EXPECT_EQ(model->totalMediaBytes(), 0);

  model->appeared();
  ASSERT_TRUE(measured(*model, 1));
  EXPECT_EQ(model->bytes("photo"), 1500);
  EXPECT_TRUE(model->hasBytes("photo"));
  EXPECT_FALSE(model->hasBytes("video"));
  EXPECT_EQ(model->usage().size(), 6);
  EXPECT_EQ(model->totalMediaBytes(), 2000);  // the GIF counts too
  EXPECT_EQ(model->filesBytes(), 2000);

  // Cancelled: nothing goes, nothing is measured.
  model->askClear("photo");
  EXPECT_EQ(model->clearTitle(), "Clear photos from this computer?");
  model->cancelClear();
  EXPECT_EQ(model->clearing(), "");
  // A measurement runs on Qt's shared pool and posts its figures back: with
  // the pool idle, whatever it posted is handled by the events run here.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(model->measurements(), 1);
  EXPECT_EQ(media::mediaUsageByKind()["photo"], 1500);

  // All media: GIFs included, downloaded files kept.
  model->askClear("all");
  model->performClear();
  EXPECT_EQ(model->clearing(), "");
  ASSERT_TRUE(measured(*model, 2));
  EXPECT_EQ(model->totalMediaBytes(), 0);
  EXPECT_EQ(model->filesBytes(), 2000);

  model->askClear("files");
  model->performClear();
  ASSERT_TRUE(measured(*model, 3));
  EXPECT_EQ(model->filesBytes(), 0);
}

TEST_F(DataStorageTest, AShorterKeepPeriodPrunesAtOnce) {
  auto old = addPhoto("old.jpg", 8);
  auto fresh = addPhoto("fresh.jpg", 2);
  auto model = makeModel();
  EXPECT_EQ(model->keepDays(), 90);

  model->setKeepDays(7);
  EXPECT_EQ(app::openUserSettings()->value("mediaKeepDays").toInt(), 7);
  EXPECT_FALSE(old->filePath());
  EXPECT_TRUE(fresh->filePath());
  EXPECT_FALSE(QFileInfo::exists(media::mediaRootFolder() + "/photo/old.jpg"));
  ASSERT_TRUE(measured(*model, 1));
  EXPECT_EQ(model->bytes("photo"), 100);

  // Forever removes nothing and still measures again.
  model->setKeepDays(0);
  EXPECT_EQ(model->keepDays(), 0);
  ASSERT_TRUE(measured(*model, 2));
  EXPECT_TRUE(fresh->filePath());
  EXPECT_EQ(model->bytes("photo"), 100);

  // The choice is read back by the next page.
  EXPECT_EQ(makeModel()->keepDays(), 0);
}

TEST_F(DataStorageTest, LogSwitchAndErase) {
  log_.write("connected");
  auto model = makeModel();
  EXPECT_TRUE(model->logEnabled());
  model->appeared();
  EXPECT_GT(model->logBytes(), 0);

  model->eraseLog();
  EXPECT_EQ(model->logBytes(), 0);
  EXPECT_EQ(log_.totalBytes(), 0);
  EXPECT_TRUE(model->logEnabled());
  log_.write("again");
  EXPECT_GT(log_.totalBytes(), 0);

  model->setLogEnabled(false);
  EXPECT_EQ(model->logBytes(), 0);
  EXPECT_EQ(log_.totalBytes(), 0);
  EXPECT_FALSE(log_.isEnabled());
  EXPECT_FALSE(app::openUserSettings()->value("diagnosticLog.enabled").toBool());
  model->setLogEnabled(true);
  EXPECT_TRUE(log_.isEnabled());
  EXPECT_EQ(model->logBytes(), 0);
}

TEST_F(DataStorageTest, VideosOnCellularIsStoredAsSet) {
  auto model = makeModel();
  EXPECT_FALSE(model->videosOnCellular());
  model->setVideosOnCellular(true);
  EXPECT_TRUE(app::openUserSettings()->value("mediaAutoDownloadVideosOnCellular").toBool());
  EXPECT_TRUE(makeModel()->videosOnCellular());
}

TEST(DataStorageTexts, LabelsTitlesAndSizes) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const std::pair<int, const char*> labels[] = {
      {7, "1 Week"}, {30, "1 Month"}, {90, "3 Months"}, {0, "Forever"}, {14, "Forever"}};
  for (const auto& [days, label] : labels) EXPECT_EQ(DataStorageModel::keepDaysLabel(days), label);

  const std::pair<const char*, const char*> titles[] = {
      {"photo", "Clear photos from this computer?"},
      {"video", "Clear videos from this computer?"},
      {"voice", "Clear voice messages from this computer?"},
      {"video_note", "Clear video messages from this computer?"},
      {"files", "Clear files from this computer?"},
      {"all", "Clear all media from this computer?"},
      {"sticker", "Clear all media from this computer?"},
  };
  for (const auto& [target, title] : titles) {
    EXPECT_EQ(DataStorageModel::clearTitleFor(target), title);
  }

  const std::pair<qint64, const char*> sizes[] = {
      {0, "0 bytes"},   {1, "1 byte"},     {999, "999 bytes"},    {1000, "1 kB"},
      {1500, "1.5 kB"}, {999'960, "1 MB"}, {12'345'678, "12 MB"}, {4'200'000'000, "4.2 GB"},
  };
  for (const auto& [bytes, text] : sizes) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(DataStorageModel::formatBytes(bytes), text);
  }
}

}  // namespace
}  // namespace kandro::settings
