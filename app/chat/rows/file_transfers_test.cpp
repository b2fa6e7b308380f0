// The file bubbles' bridge over a real chat view model: the control follows
// the model's own id and expired files, and the figures fall back to the
// announced size before any report.
#include "app/chat/rows/file_transfers.h"

#include <QSignalSpy>

#include "app/chat/chat_test_support.h"

namespace kandro::chat::testing {
namespace {

using FileTransfersTest = ChatVmTest;

TEST_F(FileTransfersTest, ControlFollowsTheViewModelsTables) {
  FileTransfers transfers;
  QSignalSpy revisions(&transfers, &FileTransfers::revisionChanged);
  transfers.setChatViewModel(vm_.get());
  EXPECT_EQ(transfers.chatViewModel(), vm_.get());

  sessionOf(*vm_).setSelfId("alice");
  EXPECT_EQ(transfers.control("idle", "f1", "bob", ""), "download");
  vm_->files().markFilesExpired({"f1"});
  EXPECT_EQ(transfers.control("idle", "f1", "bob", ""), "expiredNote");
  // Expired matters for idle files only.
  EXPECT_EQ(transfers.control("done", "f1", "bob", "/d/a.pdf"), "open");
  EXPECT_EQ(transfers.openPath("f1", "/d/a.pdf"), "/d/a.pdf");
  EXPECT_EQ(transfers.control("done", "f1", "bob", ""), "download");
  EXPECT_EQ(transfers.control("uploaded", "f1", "alice", ""), "uploadProgress");
  EXPECT_EQ(transfers.control("downloading", "f1", "bob", ""), "downloadProgress");
  // An own file without a kept copy is not resendable.
  EXPECT_EQ(transfers.control("idle", "f1", "alice", ""), "expiredNote");
  EXPECT_GE(revisions.count(), 3) << "the model, its id and its expired files each redraw";
}

TEST_F(FileTransfersTest, FiguresBeforeAnyReportAndWithoutAModel) {
  FileTransfers transfers;
  EXPECT_EQ(transfers.control("idle", "f1", "me", ""), "download");
  EXPECT_EQ(transfers.countLine("f1", 2048), "0 KB / 2 KB");
  transfers.setChatViewModel(vm_.get());
  EXPECT_EQ(transfers.countLine("f1", 512), "0 KB / 1 KB");
  EXPECT_EQ(transfers.speedLine("f1"), "");
  EXPECT_EQ(transfers.fraction("f1"), 0.0);
  EXPECT_EQ(transfers.mediaProgress("f1"), -1.0);
  EXPECT_EQ(transfers.infoLine(1'500'000, "done", "f1"), "1.5 MB \u00B7 Done");
  EXPECT_EQ(transfers.infoLine(0, "idle", "f1"), "0 KB \u00B7 Ready");
  // A model that goes away leaves the bridge without one.
  vm_.reset();
  EXPECT_EQ(transfers.chatViewModel(), nullptr);
  transfers.download("f1");
}

TEST_F(FileTransfersTest, AReadyFileCutOffByTheConnectionSaysSo) {
  FileTransfers transfers;
  transfers.setChatViewModel(vm_.get());
  auto chat = storage_.chats().ensureChat("bob");
  auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                   KandroChatMessage::MessageKind::fileNotif, "bob", false,
                                   KandroChatMessage::FileState::downloading, store::now());
  m->setFileId("f1");
  m->setFileName("survey.bin");
  ASSERT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
  UIChatMessage row;
  row.id = m->id();
  row.kind = UIChatMessage::FileNotif{"f1",  "survey.bin",           2048,
                                      "bob", FileState::downloading, std::nullopt};
  vm_->setMessages({row});
  QSignalSpy revisions(&transfers, &FileTransfers::revisionChanged);
  vm_->files().handleTransferCancel("survey.bin|f1", "connection lost");
  EXPECT_GE(revisions.count(), 1);
  EXPECT_EQ(transfers.infoLine(2048, "idle", "f1"),
            "2 KB \u00B7 Ready \u00B7 Interrupted: the connection was lost");
  // Only the ready row says it; another file says nothing.
  EXPECT_EQ(transfers.infoLine(2048, "idle", "f2"), "2 KB \u00B7 Ready");
}

// A transfer under way says that it waits while the connection is down, and
// says so no more once the connection is back.
TEST_F(FileTransfersTest, ATransferUnderWayWaitsForTheConnection) {
  FileTransfers transfers;
  transfers.setChatViewModel(vm_.get());
  EXPECT_EQ(transfers.infoLine(512, "uploaded", "f1"),
            "1 KB \u00B7 Uploading... \u00B7 Waiting for the connection");
  EXPECT_EQ(transfers.infoLine(512, "downloading", "f1"),
            "1 KB \u00B7 Downloading... \u00B7 Waiting for the connection");
  EXPECT_EQ(transfers.infoLine(512, "idle", "f1"), "1 KB \u00B7 Ready");
  EXPECT_EQ(transfers.infoLine(1'500'000, "done", "f1"), "1.5 MB \u00B7 Done");
  QSignalSpy revisions(&transfers, &FileTransfers::revisionChanged);
  connectAs(*vm_, "alice");
  EXPECT_GE(revisions.count(), 1) << "the rows redraw when the connection comes";
  EXPECT_EQ(transfers.infoLine(512, "uploaded", "f1"), "1 KB \u00B7 Uploading...");
  EXPECT_EQ(transfers.infoLine(512, "downloading", "f1"), "1 KB \u00B7 Downloading...");
}

TEST_F(FileTransfersTest, MediaBubblesFollowTheMediaTransfersAndFileRowsTheFileMaps) {
  FileTransfers transfers;
  transfers.setChatViewModel(vm_.get());
  connectAs(*vm_, "alice");
  auto chat = storage_.chats().ensureChat("bob");
  auto photo = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                       KandroChatMessage::MessageKind::media, "bob", false,
                                       Stored::idle, store::now());
  photo->setFileId("m1");
  photo->setMediaType(std::string("photo"));
  ASSERT_TRUE(storage_.messages().insertMessage(photo, *chat, true).ok());

  vm_->files().downloadMedia("m1");
  EXPECT_EQ(transfers.mediaProgress("m1"), 0.0) << "a started download shows its ring";
  vm_->files().handleTransferProgress("pic.jpg|m1", "download", 25, 100);
  EXPECT_EQ(transfers.mediaProgress("m1"), 0.25);
  EXPECT_EQ(transfers.fraction("m1"), 0.0) << "media reports stay out of the file maps";

  // A file's download fills the file row's figures and no media ring.
  vm_->files().downloadFile("f1");
  vm_->files().handleTransferProgress("a.pdf|f1", "download", 512, 2048);
  EXPECT_EQ(transfers.fraction("f1"), 0.25);
  EXPECT_EQ(transfers.countLine("f1", 2048), "1 KB / 2 KB");
  EXPECT_EQ(transfers.mediaProgress("f1"), -1.0);

  // The file arrives: the ring goes.
  const QString got = writeTestFile(dir_.path() + "/Documents/kandro-downloads/pic.jpg", "jpeg");
  vm_->files().handleFileReceived("m1", "pic.jpg", got.toStdString());
  EXPECT_EQ(transfers.mediaProgress("m1"), -1.0);
}

}  // namespace
}  // namespace kandro::chat::testing
