// Transfer progress, speed and cancellation reports on the chat view model,
// with the transfer clock in the test's hand.
#include <array>
#include <cmath>
#include <limits>

#include <QStringList>

#include "app/chat/chat_test_support.h"
#include "app/store/store_changes_test_support.h"

namespace kandro::chat::testing {
namespace {

class TransfersTest : public ChatVmTest {
 protected:
  // A list row and a stored row of the file, both in `state`.
  void addFile(const std::string& fileId, const std::string& name, FileState state,
               const std::string& peer = "bob") {
    UIChatMessage row;
    row.id = store::Uuid::random();
    row.kind = UIChatMessage::FileNotif{fileId, name, 1000, "bob", state, std::nullopt};
    row.ts = "10:00:00";
    row.date = store::now();
    row.wireId = "w-" + fileId;
    auto rows = vm_->messages();
    rows.push_back(row);
    vm_->setMessages(rows);
    auto chat = storage_.chats().ensureChat(peer);
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::fileNotif, "bob", false,
                                     static_cast<Stored>(static_cast<int>(state)), store::now());
    m->setFileId(fileId);
    m->setFileName(name);
    ASSERT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
  }

  FileState listState(std::size_t index) {
    return std::get<UIChatMessage::FileNotif>(vm_->messages().at(index).kind).state;
  }
  std::optional<Stored> storedState(const std::string& fileId) {
    auto rows = storage_.files().fileMessages(fileId);
    return rows.empty() ? std::nullopt : rows.front()->fileState();
  }

  void report(const std::string& name, std::int64_t done, std::int64_t total,
              const std::string& direction = "download") {
    vm_->files().handleTransferProgress(name, direction, done, total);
  }
};

TEST_F(TransfersTest, DownloadIsSampledEveryTenthOfASecondAndFinishedByItsFile) {
  addFile("f1", "report.pdf", FileState::downloading);
  store::testing::AnnouncedChats updates(storage_);

  report("report.pdf|f1", 0, 1000);
  const TransferTable& t = vm_->files().transfers();
  EXPECT_EQ(t.fraction("f1"), std::optional<double>(0.0));
  ASSERT_TRUE(t.counts("f1"));
  EXPECT_EQ(t.counts("f1")->done, 0);
  EXPECT_EQ(t.counts("f1")->total, 1000);
  EXPECT_FALSE(t.speed("f1"));

  // 0.05 s later: dropped. The bare id finds the pair the first report made.
  transferSeconds += 0.05;
  report("f1", 500, 1000);
  EXPECT_EQ(t.counts("f1")->done, 0);
  EXPECT_EQ(t.fraction("f1"), std::optional<double>(0.0));

  // 0.5 s after the first: taken, 500 bytes in 0.5 s.
  transferSeconds += 0.45;
  report("f1", 500, 1000);
  EXPECT_DOUBLE_EQ(t.speed("f1").value_or(-1), 1000.0);
  EXPECT_DOUBLE_EQ(t.fraction("f1").value_or(-1), 0.5);

  // Every byte counted: the file is not checked yet, so the row still
  // downloads.
  transferSeconds += 0.5;
  report("report.pdf|f1", 1000, 1000);
  EXPECT_DOUBLE_EQ(t.fraction("f1").value_or(-1), 1.0);
  EXPECT_FALSE(logHas("✓ download complete"));
  EXPECT_EQ(listState(0), FileState::downloading);
  EXPECT_EQ(storedState("f1"), Stored::downloading);

  // Its file finishes it.
  vm_->files().handleFileReceived("f1", "report.pdf", "/downloads/report.pdf");
  EXPECT_DOUBLE_EQ(t.finalSpeed("f1").value_or(-1), 1000.0);
  EXPECT_FALSE(t.anyProgress());
  EXPECT_FALSE(t.counts("f1"));
  EXPECT_FALSE(t.speed("f1"));
  EXPECT_TRUE(logHas("✓ download complete"));
  EXPECT_EQ(storedState("f1"), Stored::done);
  EXPECT_EQ(storage_.files().fileMessages("f1").front()->filePath(),
            std::optional<std::string>("/downloads/report.pdf"));
  drainEvents();
  EXPECT_GE(updates.count(), 1);

  // A transfer that ends with its first report leaves no final speed.
  addFile("f2", "single.bin", FileState::downloading);
  report("single.bin|f2", 10, 10);
  vm_->files().handleFileReceived("f2", "single.bin", "/downloads/single.bin");
  EXPECT_FALSE(t.finalSpeed("f2"));
  EXPECT_EQ(storedState("f2"), Stored::done);
}

// A download counted to its total whose file then fails its check (or does
// not open) is told as ended: the row is ready for another download and was
// never shown done.
TEST_F(TransfersTest, ADownloadThatFailsAfterItsLastByteEndsReady) {
  addFile("f1", "report.pdf", FileState::downloading);
  report("report.pdf|f1", 1000, 1000);
  EXPECT_EQ(listState(0), FileState::downloading);
  vm_->files().handleTransferCancel("report.pdf|f1",
                                    "content hash mismatch after full download for \"report.pdf\": "
                                    "expected 00, computed 11");
  EXPECT_EQ(listState(0), FileState::idle);
  EXPECT_EQ(storedState("f1"), Stored::idle);
  EXPECT_FALSE(vm_->files().transfers().anyProgress());
  EXPECT_FALSE(logHas("✓ download complete"));
  EXPECT_FALSE(vm_->files().transfers().finalSpeed("f1"));
}

TEST_F(TransfersTest, ReportsThatFindNoFileChangeNothing) {
  addFile("up1", "same.txt", FileState::uploaded);
  addFile("up2", "same.txt", FileState::uploaded);
  addFile("d1", "done.txt", FileState::done);
  struct Case {
    const char* label;
    std::string name, direction;
    std::int64_t done, total;
  };
  const std::array<Case, 4> cases{{
      {"unknown direction", "same.txt|r9", "sideways", 1, 10},
      {"upload without a file name", "r9", "upload", 1, 10},
      {"download matches only downloading rows", "same.txt|r9", "download", 1, 10},
      {"finished row is not in transfer", "done.txt|r8", "download", 1, 10},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    report(c.name, c.done, c.total, c.direction);
    EXPECT_FALSE(vm_->files().transfers().anyProgress());
  }

  // Two uploaded rows of one name: the first in list order is taken, and the
  // later reports follow the pair under the bare id. Zero of zero is not final.
  report("same.txt|r1", 0, 0, "upload");
  EXPECT_EQ(vm_->files().transfers().fraction("up1"), std::optional<double>(0.0));
  transferSeconds += 1;
  report("r1", 5, 10, "upload");
  ASSERT_TRUE(vm_->files().transfers().counts("up1"));
  EXPECT_EQ(vm_->files().transfers().counts("up1")->done, 5);
  EXPECT_FALSE(vm_->files().transfers().counts("up2"));
}

TEST_F(TransfersTest, SpeedsThatAreNotFiniteAreNeverKept) {
  addFile("f1", "a.bin", FileState::downloading);
  report("a.bin|f1", 0, 100);
  // A clock that yields no number: the report is taken as too early.
  transferSeconds = std::numeric_limits<double>::quiet_NaN();
  report("f1", 50, 100);
  ASSERT_TRUE(vm_->files().transfers().counts("f1"));
  EXPECT_EQ(vm_->files().transfers().counts("f1")->done, 0);
  EXPECT_FALSE(vm_->files().transfers().speed("f1"));
  // A clock that jumps to infinity: the interval is not a number of seconds
  // either; no speed comes of it.
  transferSeconds = std::numeric_limits<double>::infinity();
  report("f1", 60, 100);
  EXPECT_TRUE(std::isfinite(vm_->files().transfers().speed("f1").value_or(0)));
}

TEST_F(TransfersTest, CancelResetsTheFileAndRecordsExpiry) {
  sessionOf(*vm_).setSelfId("alice");
  // An upload bound to a service id other than its card id.
  addFile("upload-c1", "big.bin", FileState::uploaded);
  report("big.bin|real1", 10, 100, "upload");
  ASSERT_TRUE(vm_->files().transfers().fraction("upload-c1"));
  vm_->files().handleTransferCancel("big.bin|real1", "expired");
  EXPECT_EQ(vm_->files().expiredFileIds(), (std::set<std::string>{"upload-c1", "real1"}));
  EXPECT_EQ(app::openUserSettings()->value("expiredFileIds.alice").toStringList(),
            (QStringList{"upload-c1", "real1"}));
  EXPECT_EQ(listState(0), FileState::idle);
  EXPECT_EQ(storedState("upload-c1"), Stored::idle);
  EXPECT_FALSE(vm_->files().transfers().anyProgress());

  // Reported again: nothing new is recorded, the row still goes idle.
  addFile("upload-c2", "other.bin", FileState::uploaded);
  vm_->files().handleTransferCancel("big.bin|real1", "expired");
  EXPECT_EQ(app::openUserSettings()->value("expiredFileIds.alice").toStringList().size(), 2);

  // A lost connection marks nothing expired.
  addFile("d1", "movie.mkv", FileState::downloading);
  vm_->files().handleTransferCancel("movie.mkv|d1", "connection lost");
  EXPECT_EQ(vm_->files().expiredFileIds().count("d1"), 0u);
  EXPECT_EQ(listState(2), FileState::idle);
  EXPECT_EQ(storedState("d1"), Stored::idle);
}

TEST_F(TransfersTest, CancelByNameTouchesOnlyRowsInTransfer) {
  addFile("done1", "photo.jpg", FileState::done);
  addFile("idle1", "photo.jpg", FileState::idle);
  addFile("up1", "photo.jpg", FileState::uploaded);
  vm_->files().handleTransferCancel("photo.jpg|unbound", "expired");
  EXPECT_EQ(listState(0), FileState::done);
  EXPECT_EQ(storedState("done1"), Stored::done);
  EXPECT_EQ(listState(2), FileState::idle);
  EXPECT_EQ(storedState("up1"), Stored::idle);
  EXPECT_EQ(vm_->files().expiredFileIds(), (std::set<std::string>{"up1", "unbound"}));

  // No row in transfer and no binding: nothing happens, not even expiry.
  vm_->files().handleTransferCancel("photo.jpg|other", "expired");
  EXPECT_EQ(vm_->files().expiredFileIds().count("other"), 0u);
  EXPECT_EQ(listState(0), FileState::done);
}

// The receiver of a sent file cancelled its download, and the service
// passes the cancel on to the sender: the sent file stays sent. Only a file
// that the service no longer holds goes back (to be sent again).
TEST_F(TransfersTest, CancelLeavesAFinishedFileAsItIsUnlessItExpired) {
  sessionOf(*vm_).setSelfId("alice");
  addFile("upload-c1", "sent.bin", FileState::uploaded);
  report("sent.bin|real1", 100, 100, "upload");
  ASSERT_EQ(storedState("upload-c1"), Stored::done);
  // The upload's completion marks the row sent.
  auto rows = vm_->messages();
  std::get<UIChatMessage::FileNotif>(rows[0].kind).state = FileState::done;
  vm_->setMessages(rows);
  for (const char* name : {"sent.bin|real1", "real1"}) {
    SCOPED_TRACE(name);
    vm_->files().handleTransferCancel(name, "download");
    EXPECT_EQ(listState(0), FileState::done);
    EXPECT_EQ(storedState("upload-c1"), Stored::done);
  }
  EXPECT_TRUE(vm_->files().expiredFileIds().empty());

  vm_->files().handleTransferCancel("real1", "expired");
  EXPECT_EQ(listState(0), FileState::idle);
  EXPECT_EQ(storedState("upload-c1"), Stored::idle);
  EXPECT_EQ(vm_->files().expiredFileIds(), (std::set<std::string>{"upload-c1", "real1"}));
}

// The server went away under a transfer: the ready row says the connection
// cut it off, until the file's next transfer starts. Other ends say nothing.
TEST_F(TransfersTest, ATransferCutOffByTheConnectionSaysSoUntilItsNextTransfer) {
  struct Case {
    const char* name;
    FileState state;
    const char* reason;
    bool connected;
    bool interrupted;
  };
  const std::array<Case, 6> cases{{
      {"an upload timed out while the server was gone", FileState::uploaded,
       "timeout waiting for FileAck after chunk 43", false, true},
      {"a download the reconnect abandoned, connection back", FileState::downloading,
       "connection lost", true, true},
      {"an upload the reconnects used up", FileState::uploaded,
       "connection re-established during upload", true, true},
      {"an upload timed out on a live connection", FileState::uploaded,
       "timeout waiting for FileAck after chunk 43", true, false},
      {"a file the service no longer holds", FileState::downloading, "expired", true, false},
      {"a sent file whose download the peer cancelled", FileState::done, "download", true, false},
  }};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.connected && !vm_->session().connected()) connectAs(*vm_, "alice");
    ASSERT_EQ(vm_->session().connected(), c.connected);
    const std::string id = "f" + std::to_string(i);
    addFile(id, "survey.bin", c.state);
    vm_->files().handleTransferCancel("survey.bin|" + id, c.reason);
    EXPECT_EQ(vm_->files().transfers().isInterrupted(id), c.interrupted);
  }
  // The next transfer of a file takes the word away.
  vm_->files().downloadFile("f1");
  EXPECT_FALSE(vm_->files().transfers().isInterrupted("f1"));
  EXPECT_TRUE(vm_->files().transfers().isInterrupted("f2"));
}

// The upload's own failure reached the row first and made it ready; the
// report of why comes after and still leaves its word.
TEST_F(TransfersTest, TheReasonOfACutUploadArrivingAfterItsEndStillMarksTheRow) {
  connectAs(*vm_, "alice");
  addFile("upload-c1", "survey.bin", FileState::uploaded);
  report("survey.bin|c1", 10, 100, "upload");
  auto rows = vm_->messages();
  std::get<UIChatMessage::FileNotif>(rows[0].kind).state = FileState::idle;
  vm_->setMessages(rows);
  vm_->files().handleTransferCancel("survey.bin|c1", "connection re-established during upload");
  EXPECT_EQ(vm_->files().transfers().interruptedIds(), (std::set<std::string>{"upload-c1"}));
}

TEST_F(TransfersTest, ExpiredIdsKeepTheNewestFiveHundred) {
  sessionOf(*vm_).setSelfId("alice");
  QStringList stored;
  for (int i = 0; i < 499; ++i) stored << QString("old-%1").arg(i);
  app::openUserSettings()->setValue("expiredFileIds.alice", stored);
  vm_->files().loadExpiredFileIds();
  ASSERT_EQ(vm_->files().expiredFileIds().size(), 499u);

  vm_->files().markFilesExpired({"n1", "", "n2", "old-7", "n3"});
  const QStringList kept = app::openUserSettings()->value("expiredFileIds.alice").toStringList();
  ASSERT_EQ(kept.size(), 500);
  EXPECT_EQ(kept.front(), "old-2");
  EXPECT_EQ(kept.mid(497), (QStringList{"n1", "n2", "n3"}));
  EXPECT_EQ(vm_->files().expiredFileIds().size(), 502u);
  EXPECT_EQ(vm_->files().expiredFileIds().count(""), 0u);

  // The same new id twice: once in the set, twice in the list.
  vm_->files().markFilesExpired({"twice", "twice"});
  const QStringList after = app::openUserSettings()->value("expiredFileIds.alice").toStringList();
  EXPECT_EQ(after.mid(498), (QStringList{"twice", "twice"}));

  // A reload replaces the set with the stored list.
  vm_->files().loadExpiredFileIds();
  EXPECT_EQ(vm_->files().expiredFileIds().size(), 499u);
  EXPECT_EQ(vm_->files().expiredFileIds().count("old-0"), 0u);

  // Another account, and no account at all, have lists of their own.
  sessionOf(*vm_).setSelfId("");
  vm_->files().markFilesExpired({"anon"});
  EXPECT_EQ(app::openUserSettings()->value("expiredFileIds.").toStringList(), QStringList{"anon"});
  sessionOf(*vm_).setSelfId("carol");
  vm_->files().loadExpiredFileIds();
  EXPECT_TRUE(vm_->files().expiredFileIds().empty());
}

}  // namespace
}  // namespace kandro::chat::testing
