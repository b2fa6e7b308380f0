// Two real clients and the loopback service: files of several sizes from A
// to B, reordered and corrupted download chunks, cancellations from either
// side, an upload that survives a dropped connection, and a hostile name.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <limits>

#include "internal/config/registry.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/files/file_records.h"
#include "sdk/client/files/file_test_support.h"
#include "testing/service/file_routes.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace filetest;
using std::chrono::seconds;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kLargeFile = size_t{8} << 20;  // sanitizer builds are several times slower
#else
constexpr size_t kLargeFile = size_t{64} << 20;
#endif

struct Peer {
  std::shared_ptr<Client> client;
  Collector<frame::FileAvailable> available;
  Collector<frame::ReceivedFile> received;
  Collector<std::string> cancels;  // "key reason"
  Collector<std::string> opErrors;
  Collector<FileTransferProgressEvent> progress;
};

class FileTransferIntegration : public ::testing::Test {
 protected:
  FileTransferIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }
  ~FileTransferIntegration() override {
    for (Peer* p : {&a, &b}) {
      if (p->client) (void)p->client->Close();
    }
  }

  void connect(Peer& p, const std::string& token, const std::string& downloads) {
    auto c =
        NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                   WithLogger(std::make_shared<logger::SilentLogger>()), WithDownloadDir(downloads),
                   WithFileTransferProgress(
                       [&p](const FileTransferProgressEvent& e) { p.progress.add(e); })});
    ASSERT_TRUE(c.ok()) << c.error().message();
    p.client = *c;
    p.client->files().OnFileAvailable([&p](const frame::FileAvailable& f) { p.available.add(f); });
    p.client->files().OnFileReceived([&p](const frame::ReceivedFile& f) { p.received.add(f); });
    p.client->files().OnFileCancel(
        [&p](const std::string& key, const std::string& why) { p.cancels.add(key + " " + why); });
    p.client->hooks().onOperationError.set([&p](frame::FrameType t, const std::string& text) {
      p.opErrors.add(std::to_string(t) + " " + text);
    });
    ASSERT_TRUE(p.client->Connect().ok());
  }

  void SetUp() override {
    connect(a, "tok-a", aDownloads.path);
    connect(b, "tok-b", bDownloads.path);
  }

  testing::FileRoutes& files() { return service->core().files(); }

  // Uploads `bytes` as `name` from A to B under a fresh id and waits until B
  // heard of it; returns the id.
  std::string upload(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = src.path + "/" + name;
    writeFile(path, bytes);
    std::string id = newMessageID();
    Status s = a.client->files().SendFileWithID("bob", path, id);
    EXPECT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(b.available.waitFor([&](const auto& v) {
      return std::any_of(v.begin(), v.end(), [&](const auto& f) { return f.FileID == id; });
    }));
    return id;
  }

  std::unique_ptr<testing::TestService> service;
  TempDir src, aDownloads, bDownloads;
  Peer a, b;
};

TEST_F(FileTransferIntegration, FilesArriveWithTheSameDigest) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty.bin", {}});
  cases.push_back({"one.bin", {0x42}});
  cases.push_back({"five.bin", randomBytes(5 << 20, 5)});
  cases.push_back({"server.log", textBytes(3 << 20)});  // travels as a zstd stream
  cases.push_back({"large.bin", randomBytes(kLargeFile, 64)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = upload(c.name, c.bytes);
    const std::string want = sha256Hex(c.bytes);
    EXPECT_EQ(files().storedSHA256(id), want);
    ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
    ASSERT_TRUE(b.received.waitFor([&](const auto& v) {
      return std::any_of(v.begin(), v.end(), [&](const auto& f) { return f.FileID == id; });
    }));
    for (const auto& f : b.received.items()) {
      if (f.FileID != id) continue;
      EXPECT_EQ(f.Filename, c.name);
      EXPECT_EQ(f.Size, static_cast<int64_t>(c.bytes.size()));
      EXPECT_EQ(f.SenderID, "alice");
      EXPECT_EQ(f.LocalPath, bDownloads.path + "/" + c.name);
      EXPECT_EQ(fileSHA256(f.LocalPath), want);
    }
  }
  // Every upload ended with one finished event carrying the whole size.
  size_t finished = 0;
  for (const auto& e : a.progress.items()) {
    if (e.Direction == "upload" && e.Finished) ++finished;
  }
  EXPECT_EQ(finished, cases.size());
}

TEST_F(FileTransferIntegration, ChunksArrivingOneThreeTwoAreAssembled) {
  files().delayDownloadChunk(2);
  auto bytes = randomBytes(3 * 65536, 7);
  std::string id = upload("three.bin", bytes);
  ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
  ASSERT_TRUE(b.received.waitCount(1));
  EXPECT_EQ(fileSHA256(b.received.items()[0].LocalPath), sha256Hex(bytes));
  std::vector<int64_t> done;
  for (const auto& e : b.progress.items()) {
    if (e.Direction == "download" && e.FileID == id) done.push_back(e.Done);
  }
  // Chunk 3 was held until chunk 2 closed the gap.
  EXPECT_EQ(done, (std::vector<int64_t>{65536, 65536, 3 * 65536, 3 * 65536}));
}

TEST_F(FileTransferIntegration, CorruptedChunkFailsVerification) {
  files().corruptDownloadChunk(2);
  auto bytes = randomBytes(200'000, 9);
  std::string id = upload("photo.bin", bytes);
  ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
  ASSERT_TRUE(b.opErrors.waitCount(1));
  std::string text = b.opErrors.items()[0];
  EXPECT_EQ(
      text.rfind("249 content hash mismatch after full download for \"photo.bin\": expected " +
                     sha256Hex(bytes) + ", computed ",
                 0),
      0u)
      << text;
  EXPECT_TRUE(b.received.items().empty());
  EXPECT_TRUE(listDir(bDownloads.path).empty());  // the bad file is gone
  // The announcement stays, so the file can be fetched again.
  EXPECT_EQ(b.client->files().GetAvailableFiles().size(), 1u);
  // The app hears of it as a transfer that ended, under the download's key.
  ASSERT_TRUE(b.cancels.waitCount(1));
  EXPECT_EQ(b.cancels.items()[0], "photo.bin|" + id + " " + text.substr(4));

  files().corruptDownloadChunk(std::numeric_limits<int64_t>::max());
  ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
  ASSERT_TRUE(b.received.waitCount(1));
  EXPECT_EQ(fileSHA256(b.received.items()[0].LocalPath), sha256Hex(bytes));
}

TEST_F(FileTransferIntegration, UploaderCancelWakesTheAttemptAtOnce) {
  // The acknowledgement timeout is far away: only the cancel can end the wait.
  auto reg = std::make_shared<config::Registry>();
  reg->set("sdk.client.upload_ack_timeout", "10m");
  config::InstallRegistry(reg);
  files().holdUploadAcksFrom(0);
  std::string path = src.path + "/photo.jpg";
  writeFile(path, randomBytes(4 << 20, 11));
  std::string id = newMessageID();
  auto sent = std::async(std::launch::async,
                         [&] { return a.client->files().SendFileWithID("bob", path, id); });
  ASSERT_TRUE(files().waitUntil([&] { return files().uploadChunks(id).size() >= 16; }));
  ASSERT_TRUE(a.client->files().CancelUpload(id).ok());
  ASSERT_EQ(sent.wait_for(seconds(60)), std::future_status::ready);
  config::InstallRegistry(nullptr);
  EXPECT_EQ(sent.get().message(), "upload cancelled");
  ASSERT_TRUE(a.cancels.waitCount(1));
  EXPECT_EQ(a.cancels.items()[0], "photo.jpg|" + id + " upload cancelled");
  ASSERT_TRUE(files().waitUntil([&] { return !files().cancels().empty(); }));
  EXPECT_EQ(files().cancels()[0], "alice " + id + " upload");
  // A second cancel finds nothing.
  EXPECT_EQ(a.client->files().CancelUpload(id).message(),
            "no upload session found for fileID=" + id);
}

TEST_F(FileTransferIntegration, CancelDuringDownloadStopsBothSides) {
  struct Case {
    const char* name;
    bool byDownloader;
  };
  for (const Case& c : std::array<Case, 2>{{{"downloader", true}, {"uploader", false}}}) {
    SCOPED_TRACE(c.name);
    files().pauseDownloadsAfter(3);
    std::string id = upload(std::string(c.name) + ".bin", randomBytes(10 * 65536, 13));
    ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
    ASSERT_TRUE(b.progress.waitFor([&](const auto& v) {
      return std::any_of(v.begin(), v.end(),
                         [&](const auto& e) { return e.FileID == id && e.Done == 3 * 65536; });
    }));
    const std::string key = std::string(c.name) + ".bin|" + id;
    if (c.byDownloader) {
      ASSERT_TRUE(b.client->files().CancelDownload(id).ok());
      ASSERT_TRUE(a.cancels.waitFor([&](const auto& v) {
        return std::find(v.begin(), v.end(), key + " download") != v.end();
      }));
      EXPECT_TRUE(listDir(bDownloads.path).empty());  // the partial file is deleted
    } else {
      ASSERT_TRUE(a.client->files().CancelUpload(id).ok());
      ASSERT_TRUE(b.cancels.waitFor([&](const auto& v) {
        return std::find(v.begin(), v.end(), key + " upload") != v.end();
      }));
    }
    // Either way B holds nothing of the download any more.
    EXPECT_EQ(b.client->files().CancelDownload(id).message(),
              "no download session found for fileID=" + id);
  }
}

TEST_F(FileTransferIntegration, DroppedConnectionResumesWithoutResendingAcknowledgedChunks) {
  files().holdUploadAcksFrom(20);
  // A fixed chunk size keeps the chunk indexes of both attempts comparable.
  files().setUploadHints(0, 65536);
  std::string path = src.path + "/resume.bin";
  auto bytes = randomBytes(5 << 20, 17);
  writeFile(path, bytes);
  std::string id = newMessageID();
  auto sent = std::async(std::launch::async,
                         [&] { return a.client->files().SendFileWithID("bob", path, id); });
  // The window (16 chunks past the last acknowledgement) is full.
  ASSERT_TRUE(files().waitUntil([&] { return files().uploadChunks(id).size() >= 36; }));
  const int64_t acked = files().uploadAckedUpTo(id);
  const uint32_t firstStream = files().uploadChunks(id).front().streamId;
  EXPECT_GE(acked, 0);
  uint64_t conn = 0;
  for (const auto& r : service->core().snapshot()) {
    if (r.user == "alice" && !r.closed) conn = r.id;
  }
  files().holdUploadAcksFrom(std::nullopt);
  service->ws().dropConnection(conn);
  ASSERT_EQ(sent.wait_for(seconds(120)), std::future_status::ready);
  Status s = sent.get();
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(files().storedSHA256(id), sha256Hex(bytes));
  size_t resent = 0, later = 0;
  for (const auto& c : files().uploadChunks(id)) {
    if (c.streamId == firstStream) continue;
    ++later;
    if (c.index <= acked) ++resent;
  }
  EXPECT_GT(later, 0u);
  EXPECT_EQ(resent, 0u);
}

TEST_F(FileTransferIntegration, HostileNameLandsAsSafeUniqueName) {
  // A file of the same name is already in B's folder: it is kept.
  writeFile(bDownloads.path + "/a_b", {1, 2, 3});
  std::string id = upload("a\nb", {9, 8, 7});
  ASSERT_TRUE(b.client->files().DownloadFile(id).ok());
  ASSERT_TRUE(b.received.waitCount(1));
  auto f = b.received.items()[0];
  EXPECT_EQ(f.LocalPath, bDownloads.path + "/a_b 2");
  EXPECT_EQ(readFile(bDownloads.path + "/a_b"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(readFile(f.LocalPath), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(FileTransferIntegration, DownloadByIdAloneTakesTheAnnouncedNameAndSize) {
  const std::vector<uint8_t> bytes = randomBytes(200000, 7);
  std::string id = upload("report.pdf", bytes);
  // Another device of B knows the file only by its id.
  Peer b2;
  TempDir b2Downloads;
  connect(b2, "tok-b", b2Downloads.path);
  ASSERT_TRUE(b2.client->files().DownloadFile(id).ok());
  ASSERT_TRUE(b2.received.waitCount(1));
  auto f = b2.received.items()[0];
  EXPECT_EQ(f.Filename, "report.pdf");
  EXPECT_EQ(f.LocalPath, b2Downloads.path + "/report.pdf");
  EXPECT_EQ(f.Size, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(f.SenderID, "alice");
  EXPECT_EQ(readFile(f.LocalPath), bytes);
  (void)b2.client->Close();
}

TEST_F(FileTransferIntegration, OfflineRecipientGetsTheAnnouncementAndTheDeleteOnResync) {
  ASSERT_TRUE(b.client->Close().ok());
  b.client.reset();
  Collector<std::string> deleted;
  std::string path = src.path + "/later.txt";
  writeFile(path, textBytes(1000));
  std::string id = newMessageID();
  ASSERT_TRUE(a.client->files().SendFileWithID("bob", path, id).ok());
  ASSERT_TRUE(a.client->requests().DeleteMessage("bob", "m-1", "for_everyone").ok());
  ASSERT_TRUE(service->core().waitUntil(
      [](const std::vector<testing::ConnectionRecord>& rs) {
        for (const auto& r : rs) {
          for (const auto& f : r.frames) {
            if (r.user == "alice" && f.type == frame::FrameDeleteMessage) return true;
          }
        }
        return false;
      },
      seconds(20)));
  // B comes back: the history request after its ROUTE brings both.
  Peer back;
  TempDir backDownloads;
  auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken("tok-b"),
                      WithLogger(std::make_shared<logger::SilentLogger>()),
                      WithDownloadDir(backDownloads.path)});
  ASSERT_TRUE(c.ok());
  back.client = *c;
  back.client->files().OnFileAvailable(
      [&back](const frame::FileAvailable& f) { back.available.add(f); });
  back.client->hooks().onMessageDeleted.set(
      [&deleted](const frame::MessageDeletedCommand& d) { deleted.add(d.MessageID); });
  ASSERT_TRUE(back.client->Connect().ok());
  ASSERT_TRUE(back.available.waitCount(1));
  EXPECT_EQ(back.available.items()[0].FileID, id);
  EXPECT_EQ(back.available.items()[0].Filename, "later.txt");
  ASSERT_TRUE(deleted.waitCount(1));
  EXPECT_EQ(deleted.items()[0], "m-1");
  EXPECT_GT(back.client->dedup().ExportReceivedCmdSeq(), 0u);
  EXPECT_GT(back.client->dedup().ExportReceivedFileSeq(), 0u);
  (void)back.client->Close();
}

TEST_F(FileTransferIntegration, SealedUploadReportsItsExpiryInMilliseconds) {
  const std::vector<uint8_t> bytes = randomBytes(5000, 3);
  const std::string path = src.path + "/photo.jpg";
  writeFile(path, bytes);
  auto expires = a.client->files().sendFileSealed("bob", path, newMessageID(), "photo",
                                                  std::vector<uint8_t>(32, 7),
                                                  static_cast<int64_t>(bytes.size()));
  ASSERT_TRUE(expires.ok()) << expires.error().message();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // A forward a minute later still finds the stored file.
  EXPECT_GT(*expires, now + 60'000);
  EXPECT_LT(*expires, now + int64_t{30} * 86'400'000);
}

}  // namespace
}  // namespace kandro::client
