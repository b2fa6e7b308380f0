#include "app/client/client_transfers.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "app/client/client_service_fixture.h"
#include "sdk/mobile/kandro.h"
#include "testing/service/file_routes.h"

namespace kandro::app {
namespace {

using testing_support::KandroClientServiceTest;
using testing_support::offMain;
using testing_support::pumpUntil;

TEST_F(KandroClientServiceTest, BlockingUploadReportsProgressAndCompletes) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::pair<int64_t, int64_t>> progress;
  QString lastKey;
  alice->handlers().setOnProgress(
      [&](const QString& key, const QString& direction, int64_t done, int64_t total) {
        if (direction == "upload") {
          progress.emplace_back(done, total);
          lastKey = key;
        }
      });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  QTemporaryDir dir;
  const QString path = dir.path() + "/report.bin";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300 * 1024, 'k'));
  }
  const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const bool ok = offMain([&] { return alice->transfers().sendFileWithID(path, "bob", fileId); });
  EXPECT_TRUE(ok);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_EQ(progress.back().second, 300 * 1024);
  EXPECT_EQ(lastKey, "report.bin|" + fileId);

  // Closing fails a waiting upload at once, whatever the SDK does.
  auto waiting = std::async(std::launch::async, [&] {
    return alice->transfers().sendFileWithID(dir.path() + "/missing.bin", "bob",
                                             QUuid::createUuid().toString(QUuid::WithoutBraces));
  });
  closeAndWait(alice);
  EXPECT_FALSE(offMain([&] { return waiting.get(); }));
  closeAndWait(bob);
}

TEST_F(KandroClientServiceTest, SameNamedUploadsAreSettledByTheirOwnIds) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  // Two files both called image.jpg, held mid-way by the service.
  QTemporaryDir dir;
  std::array<QString, 2> paths{dir.path() + "/a/image.jpg", dir.path() + "/b/image.jpg"};
  std::array<QString, 2> ids;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(paths[i]).path()));
    QFile f(paths[i]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2 << 20, char('a' + i)));
    ids[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
  }
  auto& files = service->core().files();
  files.holdUploadAcksFrom(1);
  auto first = std::async(std::launch::async, [&] {
    return alice->transfers().sendFileWithID(paths[0], "bob", ids[0]);
  });
  auto second = std::async(std::launch::async, [&] {
    return alice->transfers().sendFileWithID(paths[1], "bob", ids[1]);
  });
  ASSERT_TRUE(files.waitUntil([&] {
    return !files.uploadChunks(ids[0].toStdString()).empty() &&
           !files.uploadChunks(ids[1].toStdString()).empty();
  }));

  // Cancelling the first ends its wait only: the second still waits for its
  // own outcome (a wait keyed by name ended within a second, on its next
  // look at the table).
  std::string id0 = ids[0].toStdString(), id1 = ids[1].toStdString();
  EXPECT_EQ(Kandro_CancelUpload(alice->handle(), id0.data()), 0);
  EXPECT_FALSE(offMain([&] { return first.get(); }));
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
  EXPECT_EQ(Kandro_CancelUpload(alice->handle(), id1.data()), 0);
  EXPECT_FALSE(offMain([&] { return second.get(); }));
  files.holdUploadAcksFrom(std::nullopt);

  // With nothing held, a same-named upload completes under its own id.
  const QString third = QUuid::createUuid().toString(QUuid::WithoutBraces);
  EXPECT_TRUE(offMain([&] { return alice->transfers().sendFileWithID(paths[1], "bob", third); }));
  EXPECT_FALSE(files.storedSHA256(third.toStdString()).empty());
  closeAndWait(alice);
  closeAndWait(bob);
}

}  // namespace
}  // namespace kandro::app
