#include "app/state/share_outbox_drain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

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

  bool connected_ = true;
  ShareDrainDeps deps_;
  QStringList sent_, log_;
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

TEST_F(ShareOutboxDrainTest, FilesUnknownChatsAndHostileEntriesStayUnsent) {
  QStringList kept;
  kept << commit("files", {"bob", {text("look"), file("photo.png")}, 1});
  QFile photo(kept.back() + "/photo.png");
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.close();
  kept << commit("stranger", {"mallory", {text("hi")}, 2});
  // A file name that leaves the entry folder, and a link to a file outside.
  kept << commit("escape", {"bob", {text("x")}, 3});
  QFile escape(kept.back() + "/entry.json");
  ASSERT_TRUE(escape.open(QIODevice::WriteOnly));
  escape.write(R"({"peerId":"bob","items":[{"kind":"file","file":"../x"}],"createdAt":3})");
  escape.close();
  kept << commit("symlink", {"bob", {file("secret")}, 4});
  ASSERT_TRUE(QFile::link(QDir::homePath() + "/secret", kept.back() + "/secret"));

  sendSharedItems(deps_);
  sendSharedItems(deps_);
  EXPECT_TRUE(sent_.isEmpty());
  EXPECT_TRUE(log_.isEmpty());
  for (const QString& folder : kept) EXPECT_TRUE(QFileInfo::exists(folder)) << folder.toStdString();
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
