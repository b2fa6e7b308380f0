#include "app/state/share_outbox_drain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/state/share_item_staging.h"
#include "app/state/share_outbox_watcher.h"
#include "share-extension/share_outbox.h"

namespace kandro::state {
namespace {

using share::ShareOutbox;

class ShareOutboxDrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(*ShareOutbox::rootPath()).removeRecursively();
    deps_.connected = [this] { return connected_; };
    deps_.isKnownPeer = [](const QString& peer) { return peer == "bob" || peer == "carol"; };
    deps_.sendText = [this](const QString& peer, const QString& text) {
      sent_ << peer + ": " + text;
    };
    deps_.sendMedia = [this](const QString& path, bool isVideo, const QString& peer) {
      sent_ << peer + (isVideo ? ": video " : ": photo ") + QFileInfo(path).fileName();
      paths_.resize(sent_.size() - 1);
      paths_ << path;
    };
    deps_.sendFile = [this](const QString& path, const QString& peer) {
      sent_ << peer + ": file " + QFileInfo(path).fileName();
      paths_.resize(sent_.size() - 1);
      paths_ << path;
    };
    ASSERT_TRUE(staging_.isValid());
    deps_.stagingFolder = staging_.path();
    deps_.logActivity = [this](const QString& line) { log_ << line; };
  }

  // A committed entry `name` written as the share tool writes it.
  static QString commit(const QString& name, const ShareOutbox::Entry& entry) {
    const QString folder = *ShareOutbox::ensureOutboxDirectory() + "/" + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile document(folder + "/entry.json");
    EXPECT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(ShareOutbox::encodeEntry(entry));
    return folder;
  }

  static ShareOutbox::Item text(const QString& t) {
    return {ShareOutbox::Item::Kind::text, std::nullopt, t};
  }
  static ShareOutbox::Item file(const QString& name) {
    return {ShareOutbox::Item::Kind::file, name, std::nullopt};
  }

  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
  }

  bool connected_ = true;
  QTemporaryDir staging_;
  ShareDrainDeps deps_;
  QStringList sent_, log_;
  // The path handed to each file or media send, by the index in `sent_`
  // (empty for texts).
  QStringList paths_;
};

TEST_F(ShareOutboxDrainTest, TextsGoOutOldestFirstAndTheirEntriesAreRemoved) {
  const QString later = commit("later", {"carol", {text("third")}, 20});
  const QString first = commit("first", {"bob", {text("one"), text(""), text("two")}, 10});
  connected_ = false;
  sendSharedItems(deps_);
  EXPECT_TRUE(sent_.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(first));

  connected_ = true;
  sendSharedItems(deps_);
  EXPECT_EQ(sent_, (QStringList{"bob: one", "bob: two", "carol: third"}));
  EXPECT_EQ(log_, (QStringList{"✓ shared items sent to bob", "✓ shared items sent to carol"}));
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_FALSE(QFileInfo::exists(later));
}

TEST_F(ShareOutboxDrainTest, FileKindsFollowTheTypeOfTheName) {
  struct Case {
    const char* name;
    SharedFileKind kind;
  };
  const Case cases[] = {
      {"photo.png", SharedFileKind::photo}, {"SHOT.JPG", SharedFileKind::photo},
      {"anim.gif", SharedFileKind::file},   {"clip.mp4", SharedFileKind::video},
      {"clip.mov", SharedFileKind::video},  {"paper.pdf", SharedFileKind::file},
      {"README", SharedFileKind::file},     {"data.zzqq9", SharedFileKind::file},
      {"notes.txt", SharedFileKind::file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sharedFileKind(c.name), c.kind);
  }
}

TEST_F(ShareOutboxDrainTest, FilesAreMovedOutAndSentInItemOrderByKind) {
  const QString folder = commit("mixed", {"bob",
                                          {file("photo.png"), file("clip.mp4"), file("anim.gif"),
                                           file("paper.pdf"), text("hi"), file("README")},
                                          1});
  for (const char* name : {"photo.png", "clip.mp4", "anim.gif", "paper.pdf", "README"}) {
    writeFile(folder + "/" + name, QByteArray("content of ") + name);
  }
  sendSharedItems(deps_);

  const QStringList expected{"bob: photo photo.png",
                             "bob: video clip.mp4",
                             "bob: file anim.gif",
                             "bob: file paper.pdf",
                             "bob: hi",
                             "bob: file README"};
  EXPECT_EQ(sent_, expected);
  QStringList folders;
  for (const QString& path : paths_) {
    if (path.isEmpty()) continue;  // the text
    SCOPED_TRACE(path.toStdString());
    // Each file whole, in a folder of its own right below the staging folder.
    const QFileInfo staged(path);
    EXPECT_EQ(QFileInfo(staged.absolutePath()).absolutePath(), staging_.path());
    folders << staged.absolutePath();
    QFile moved(path);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "content of " + staged.fileName().toUtf8());
  }
  folders.removeDuplicates();
  EXPECT_EQ(folders.size(), 5);
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(log_, QStringList{"✓ shared items sent to bob"});
}

// Any process of the user can write the outbox: whatever an entry names, only
// a plain file of its own folder is sent, and only to a chat the app offers.
TEST_F(ShareOutboxDrainTest, HostileEntriesNeverSendWhatTheyPointAt) {
  const QString secret = QDir::homePath() + "/secret.txt";
  writeFile(secret, "private");
  // A second file for the link, so that only the link makes it refused.
  const QString linkedSecret = QDir::homePath() + "/linked-secret.txt";
  writeFile(linkedSecret, "private too");

  const QString hostile =
      commit("hostile", {"bob", {file("linked.txt"), file("pipe.txt"), file("missing.pdf")}, 1});
  ASSERT_TRUE(QFile::link(linkedSecret, hostile + "/linked.txt"));
  ASSERT_EQ(mkfifo(QFile::encodeName(hostile + "/pipe.txt").constData(), 0600), 0);

  QStringList kept;
  // A hard link may be any file of the user's under a harmless name, the
  // app's keys included: nothing of its entry goes, and the entry stays.
  kept << commit("hard", {"bob", {text("see the notes"), file("notes.txt")}, 4});
  ASSERT_EQ(::link(QFile::encodeName(secret).constData(),
                   QFile::encodeName(kept.back() + "/notes.txt").constData()),
            0);
  kept << commit("stranger", {"mallory", {text("hi")}, 2});
  kept << commit("escape", {"bob", {text("x")}, 3});
  writeFile(kept.back() + "/entry.json",
            R"({"peerId":"bob","items":[{"kind":"file","file":"../secret.txt"}],"createdAt":3})");

  sendSharedItems(deps_);
  sendSharedItems(deps_);
  EXPECT_TRUE(sent_.isEmpty()) << sent_.join(", ").toStdString();
  // One line per refused file, under its neutral name; the entry is done.
  // The hard link's entry is refused at each pass.
  EXPECT_EQ(log_.size(), 6) << log_.join("\n").toStdString();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(log_.value(i).startsWith("✗ shared file.txt not sent: ")) << i;
  }
  EXPECT_TRUE(log_.value(2).startsWith("✗ shared file.pdf not sent: "));
  EXPECT_EQ(log_.value(3), "✓ shared items sent to bob");
  for (int i = 4; i < 6; ++i) {
    EXPECT_EQ(log_.value(i),
              "✗ shared file.txt not sent: it is linked from elsewhere, so the share stays in the "
              "outbox");
  }
  EXPECT_FALSE(QFileInfo::exists(hostile));
  for (const QString& folder : kept) EXPECT_TRUE(QFileInfo::exists(folder)) << folder.toStdString();
  // What the links pointed at is untouched.
  for (const auto& [path, content] :
       {std::pair{secret, "private"}, {linkedSecret, "private too"}}) {
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), content);
  }
  EXPECT_TRUE(QDir(staging_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A text no message could carry is not sent (it would stay pending for
// ever), and the rest of its entry goes as usual.
TEST_F(ShareOutboxDrainTest, ATextLongerThanAMessageCarriesIsNotSent) {
  const QString tooLong(ShareOutbox::kMaxTextBytes + 1, QLatin1Char('a'));
  const QString longest(ShareOutbox::kMaxTextBytes, QLatin1Char('b'));
  const QString folder = commit("long", {"bob", {text(tooLong), text("short"), text(longest)}, 1});
  sendSharedItems(deps_);
  ASSERT_EQ(sent_.size(), 2);
  EXPECT_EQ(sent_.value(0), "bob: short");
  EXPECT_EQ(sent_.value(1), "bob: " + longest);
  EXPECT_EQ(log_, (QStringList{"✗ shared text not sent: it is longer than a message carries",
                               "✓ shared items sent to bob"}));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// The staging folder usually lies on another file system than the outbox
// (the runtime folder is in memory): the file is copied, whole.
TEST_F(ShareOutboxDrainTest, FilesReachAStagingFolderOnAnotherFileSystem) {
  QTemporaryDir memory("/dev/shm/kandro-drain-XXXXXX");
  struct stat outboxInfo {
  }, memoryInfo{};
  const QString outbox = *ShareOutbox::ensureOutboxDirectory();
  if (!memory.isValid() || stat(QFile::encodeName(outbox).constData(), &outboxInfo) != 0 ||
      stat(QFile::encodeName(memory.path()).constData(), &memoryInfo) != 0 ||
      outboxInfo.st_dev == memoryInfo.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  deps_.stagingFolder = memory.path() + "/shared";
  const QString folder = commit("big", {"bob", {file("paper.pdf")}, 1});
  const QByteArray content(3 << 20, 'k');
  writeFile(folder + "/paper.pdf", content);
  sendSharedItems(deps_);
  ASSERT_EQ(paths_.size(), 1);
  EXPECT_TRUE(paths_[0].startsWith(memory.path() + "/shared/"));
  QFile copied(paths_[0]);
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), content);
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ShareOutboxDrainTest, WatcherReportsNewEntriesInTheOutbox) {
  ShareOutboxWatcher watcher;
  int calls = 0;
  watcher.start([&] { ++calls; });
  ASSERT_TRUE(watcher.watching());
  watcher.start([] { FAIL() << "a second start replaced the callback"; });
  commit("new", {"bob", {text("hi")}, 1});
  EXPECT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
}

}  // namespace
}  // namespace kandro::state
