// File cards on the chat view model over the recording client: the checks
// before an upload, its outcomes, cancellation, the reset after a restart,
// and the download side's start, failure and completion.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/chat/chat_test_support.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat::testing {
namespace {

class FilesTest : public ChatVmTest {
 protected:
  QString writeFile(const QString& name, const QByteArray& bytes) {
    return writeTestFile(dir_.path() + "/src/" + name, bytes);
  }
  std::vector<store::MessagePtr> rows(const std::string& peer) {
    auto chat = storage_.chats().chat(peer);
    return chat ? storage_.messages().messages(chat->id(), std::nullopt, 100)
                : std::vector<store::MessagePtr>{};
  }
  const UIChatMessage::FileNotif& listFile(std::size_t i) {
    return std::get<UIChatMessage::FileNotif>(vm_->messages().at(i).kind);
  }
};

TEST_F(FilesTest, ChecksBeforeAnUploadStoreNothing) {
  const QString unreadable = writeFile("locked secret.txt", "x");
  ::chmod(unreadable.toLocal8Bit().constData(), 0);
  const bool rootReads = ::access(unreadable.toLocal8Bit().constData(), R_OK) == 0;
  QDir().mkpath(dir_.path() + "/src/folder.d");
  // Offline, with no target: only the connection is named.
  vm_->files().sendFile(writeFile("a.txt", "a"));
  EXPECT_TRUE(loggedLine("✗ not connected"));
  EXPECT_FALSE(loggedLine("✗ target is blank"));

  struct Case {
    const char* label;
    QString target, path, line, error;
  };
  const std::array<Case, 4> cases{{
      {"blank target", "", writeFile("a.txt", "a"), "✗ target is blank", ""},
      {"missing file", "bob", dir_.path() + "/src/my secret.pdf", "✗ file not found: file.pdf",
       "File not found: my secret.pdf"},
      {"unreadable file", "bob", unreadable, "✗ cannot read file.txt",
       "Cannot read file: locked secret.txt. Please check file permissions."},
      {"folder", "bob", dir_.path() + "/src/folder.d",
       "✗ cannot open file for reading: ", "Cannot open file: "},
  }};
  connectAs(*vm_, "alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (rootReads && QString(c.label) == "unreadable file") continue;
    activityLog_.panel().clear();
    vm_->setTarget(c.target);
    vm_->files().sendFile(c.path);
    EXPECT_TRUE(loggedLine(c.line));
    if (c.error.isEmpty()) {
      EXPECT_TRUE(vm_->session().connectError().isEmpty())
          << vm_->session().connectError().toStdString();
    } else {
      EXPECT_TRUE(vm_->session().connectError().startsWith(c.error))
          << vm_->session().connectError().toStdString();
    }
    EXPECT_TRUE(rows("bob").empty());
    EXPECT_TRUE(vm_->messages().empty());
  }
  // The activity log never names the user's file.
  for (const auto& line : activityLog_.panel().lines()) EXPECT_FALSE(line.contains("secret"));
}

TEST_F(FilesTest, UploadEndsDoneWithAKeptCopyOrIdle) {
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  const QString path = writeFile("notes.md", "hello");
  vm_->files().sendFile(path);
  ASSERT_EQ(rows("bob").size(), 1u);
  const store::MessagePtr row = rows("bob").front();
  const std::string card = *row->fileId();
  EXPECT_EQ(card.rfind("upload-", 0), 0u);
  EXPECT_EQ(card.size(), 43u);
  EXPECT_EQ(row->senderKandroId(), "alice");
  EXPECT_EQ(row->fileSize(), std::optional<std::int64_t>(5));
  EXPECT_EQ(listFile(0).state, FileState::uploaded);
  EXPECT_EQ(listFile(0).sender, "me");

  ASSERT_TRUE(waitUntil([&] { return loggedLine("✓ upload completed: file.md"); }));
  EXPECT_TRUE(lastClient().called("sendFile|" + path.toStdString() + "|bob|" + card.substr(7)));
  EXPECT_EQ(row->fileState(), Stored::done);
  const QString copy = dir_.path() + "/Documents/kandro-downloads/sent/" +
                       QString::fromStdString(card) + "/notes.md";
  EXPECT_EQ(row->filePath(), std::optional<std::string>(copy.toStdString()));
  EXPECT_TRUE(QFileInfo::exists(copy));
  EXPECT_EQ(vm_->files().transfers().downloadedPath(card),
            std::optional<std::string>(copy.toStdString()));
  EXPECT_EQ(listFile(0).state, FileState::done);

  // Two files of one name: two cards, two kept copies. The second fails.
  lastClient().transfers().uploadAnswer = [] { return false; };
  vm_->files().sendFile(path);
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✗ upload failed: file.md"); }));
  ASSERT_EQ(vm_->messages().size(), 2u);
  EXPECT_NE(listFile(1).fileId, card);
  EXPECT_EQ(listFile(1).state, FileState::idle);
  EXPECT_EQ(listFile(0).state, FileState::done);

  // Sent to another chat: stored there, nothing added to the open list.
  lastClient().transfers().uploadAnswer = [] { return true; };
  vm_->files().sendFile(path, QString("carol"));
  EXPECT_EQ(rows("carol").size(), 1u);
  EXPECT_EQ(vm_->messages().size(), 2u);
  ASSERT_TRUE(waitUntil([&] { return rows("carol").front()->fileState() == Stored::done; }));
}

TEST_F(FilesTest, UploadsWithoutAKeptCopyOrASizeStillComplete) {
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  // A plain file where the folder of kept copies belongs: no copy can be
  // made there.
  const QString downloads = dir_.path() + "/Documents/kandro-downloads";
  QDir(downloads + "/sent").removeRecursively();
  writeTestFile(downloads + "/sent", "in the way");
  struct Case {
    const char* label;
    QString path;
    std::optional<std::int64_t> size;
    const char* completed;
  };
  const std::array<Case, 2> cases{{
      {"kept copy cannot be made", writeFile("plan.txt", "four"), 4,
       "✓ upload completed: file.txt"},
      // A device file: readable, but its attributes hold no size.
      {"file size unreadable", "/dev/null", std::nullopt, "✓ upload completed: file"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    activityLog_.panel().clear();
    vm_->files().sendFile(c.path);
    const std::string card = listFile(vm_->messages().size() - 1).fileId;
    const store::MessagePtr row = storage_.files().fileMessages(card).front();
    EXPECT_EQ(row->fileSize(), c.size);
    ASSERT_TRUE(waitUntil([&] { return loggedLine(c.completed); }));
    EXPECT_TRUE(lastClient().called("sendFile|" + c.path.toStdString() + "|bob|" + card.substr(7)));
    EXPECT_EQ(row->fileState(), Stored::done);
    EXPECT_EQ(listFile(vm_->messages().size() - 1).state, FileState::done);
    EXPECT_FALSE(row->filePath().has_value());
    EXPECT_FALSE(vm_->files().transfers().downloadedPath(card).has_value());
    EXPECT_FALSE(loggedLine("✗ "));
    EXPECT_TRUE(vm_->session().connectError().isEmpty());
  }
}

TEST_F(FilesTest, AShortLivedCopyGoesOnceTheSentCopyIsKept) {
  const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
  const QString runtime = dir_.path() + "/runtime";
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  const QString own = writeFile("own.txt", "mine");
  const QString temporary = media::privateTempFolder() + "/report_0A1B2C3D.pdf";
  QFile file(temporary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("copy");
  file.close();
  vm_->files().sendFile(own);
  vm_->files().sendFile(temporary);
  ASSERT_TRUE(waitUntil([&] {
    const auto sent = rows("bob");
    return sent.size() == 2 && std::all_of(sent.begin(), sent.end(), [](const auto& row) {
             return row->fileState() == Stored::done;
           });
  }));
  EXPECT_FALSE(QFileInfo::exists(temporary));
  for (const store::MessagePtr& row : rows("bob")) {
    EXPECT_EQ(row->fileState(), Stored::done);
    EXPECT_TRUE(row->filePath() && QFileInfo::exists(QString::fromStdString(*row->filePath())));
  }
  // The user's own file stays where it is.
  EXPECT_TRUE(QFileInfo::exists(own));
  if (runtimeBefore.isEmpty()) {
    qunsetenv("XDG_RUNTIME_DIR");
  } else {
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
  }
}

TEST_F(FilesTest, CancelAndRestartLeaveRowsReadyToSendAgain) {
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  auto release = std::make_shared<std::promise<bool>>();
  auto held = release->get_future().share();
  lastClient().transfers().uploadAnswer = [held] { return held.get(); };
  vm_->files().sendFile(writeFile("big.iso", QByteArray(100, 'i')));
  const std::string card = listFile(0).fileId;

  vm_->files().cancelUpload(card);
  EXPECT_EQ(listFile(0).state, FileState::idle);
  EXPECT_EQ(rows("bob").front()->fileState(), Stored::idle);
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("cancelUpload|" + card.substr(7)); }));
  // The client reports the cancel: the completion changes no idle row.
  release->set_value(false);
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✗ upload failed: file.iso"); }));
  EXPECT_EQ(listFile(0).state, FileState::idle);

  // Re-sent from its card: uploaded again, done when the upload ends.
  lastClient().transfers().uploadAnswer = [] { return true; };
  vm_->files().sendFileForCard(card, "big.iso");
  ASSERT_TRUE(waitUntil([&] { return listFile(0).state == FileState::done; }));
  vm_->files().sendFileForCard("upload-unknown", "x");
  EXPECT_TRUE(loggedLine("sendFileForCard: no file path for upload-unknown"));

  // A row left "uploaded" by a run that ended turns idle on the next
  // connect; one whose upload still runs here does not.
  auto chat = storage_.chats().ensureChat("bob");
  auto stale = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                       KandroChatMessage::MessageKind::fileNotif, "alice", true,
                                       Stored::uploaded, store::now());
  stale->setFileId("upload-stale");
  ASSERT_TRUE(storage_.messages().insertMessage(stale, *chat, true).ok());
  auto gate = std::make_shared<std::promise<bool>>();
  auto blocked = gate->get_future().share();
  lastClient().transfers().uploadAnswer = [blocked] { return blocked.get(); };
  vm_->files().sendFile(writeFile("live.bin", "l"));
  const std::string live = listFile(1).fileId;
  vm_->files().resetInterruptedUploads();
  EXPECT_EQ(stale->fileState(), Stored::idle);
  EXPECT_EQ(storage_.files().fileMessages(live).front()->fileState(), Stored::uploaded);
  gate->set_value(true);
  ASSERT_TRUE(waitUntil([&] { return listFile(1).state == FileState::done; }));
}

TEST_F(FilesTest, DownloadStartsOnceFailsBackToIdleAndCompletes) {
  connectAs(*vm_, "alice");
  auto chat = storage_.chats().ensureChat("bob");
  auto add = [&](const std::string& fileId) {
    auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                     KandroChatMessage::MessageKind::fileNotif, "bob", false,
                                     Stored::idle, store::now());
    m->setFileId(fileId);
    m->setFileName("song.ogg");
    EXPECT_TRUE(storage_.messages().insertMessage(m, *chat, true).ok());
    UIChatMessage r;
    r.id = store::Uuid::random();
    r.kind = UIChatMessage::FileNotif{fileId, "song.ogg", 9, "bob", FileState::idle, std::nullopt};
    auto list = vm_->messages();
    list.push_back(r);
    vm_->setMessages(list);
    return m;
  };
  auto first = add("f1");
  vm_->files().downloadFile("f1");
  vm_->files().downloadFile("f1");
  EXPECT_TRUE(loggedLine("download already in progress: f1"));
  EXPECT_EQ(listFile(0).state, FileState::downloading);
  EXPECT_EQ(first->fileState(), Stored::downloading);
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("download|f1"); }));
  drainEvents();
  int starts = 0;
  for (const auto& c : lastClient().calls()) starts += c == "download|f1";
  EXPECT_EQ(starts, 1);

  // The SDK refuses: back to idle, no line in the log.
  lastClient().transfers().downloadStatus = -1;
  auto refused = add("f2");
  vm_->files().downloadFile("f2");
  ASSERT_TRUE(waitUntil([&] { return refused->fileState() == Stored::idle; }));
  EXPECT_EQ(listFile(1).state, FileState::idle);

  // A card id with the upload prefix downloads under the service id, and the
  // completion for that id lands on the card's stored rows.
  lastClient().transfers().downloadStatus = 0;
  auto prefixed = add("upload-s3");
  vm_->files().downloadFile("upload-s3");
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("download|s3"); }));
  const std::string saved = (dir_.path() + "/Documents/kandro-downloads/song.ogg").toStdString();
  vm_->files().handleFileReceived("s3", "song.ogg", saved);
  EXPECT_EQ(prefixed->fileState(), Stored::done);
  EXPECT_EQ(prefixed->filePath(), std::optional<std::string>(saved));
  EXPECT_EQ(vm_->files().transfers().downloadedPath("upload-s3"),
            std::optional<std::string>(saved));
  EXPECT_TRUE(loggedLine("💾 saved file.ogg"));
  EXPECT_EQ(vm_->messages().size(), 2u);  // the card's row left the list

  // Cancelling a running download: idle again, the SDK told.
  vm_->files().downloadFile("f2");
  vm_->files().cancelDownload("f2");
  EXPECT_EQ(refused->fileState(), Stored::idle);
  ASSERT_TRUE(waitUntil([&] { return lastClient().called("cancelDownload|f2"); }));
}

}  // namespace
}  // namespace kandro::chat::testing
