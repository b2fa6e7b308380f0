// The chat list model against the real app state and chat view model over a
// store in a temporary folder.
#include "app/chat/chatlist/chat_list_model.h"

#include <gtest/gtest.h>

#include <array>

#include <nlohmann/json.hpp>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/chat/chatlist/chat_preview.h"
#include "app/client/e2ee_message_marks.h"
#include "app/people/profiles/profile_cache_files.h"

namespace kandro::chat {
namespace {

using testing::waitUntil;

class ChatListModelTest : public testing::ChatListFixture {};

TEST_F(ChatListModelTest, IncomingMessageListsTheChatOnceWithPreviewAndBadge) {
  EXPECT_EQ(model_->contentState(), "empty");
  receive("bob", "w1", "hello there", 1'800'000'000'000);
  ASSERT_TRUE(waitUntil([&] { return model_->rowCount() == 1; }));
  EXPECT_EQ(at(0, ChatListModel::PeerIdRole), "bob");
  EXPECT_EQ(at(0, ChatListModel::PreviewRole), "hello there");
  EXPECT_TRUE(model_->data(model_->index(0), ChatListModel::HasPreviewRole).toBool());
  EXPECT_EQ(model_->data(model_->index(0), ChatListModel::UnreadCountRole).toInt(), 1);
  EXPECT_FALSE(at(0, ChatListModel::TimeRole).isEmpty());
  EXPECT_EQ(model_->contentState(), "list");

  // A second message updates the same row in place; the list never resets.
  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  QSignalSpy inserts(model_.get(), &QAbstractItemModel::rowsInserted);
  QSignalSpy changes(model_.get(), &QAbstractItemModel::dataChanged);
  receive("bob", "w2", "second", 1'800'000'001'000);
  ASSERT_TRUE(waitUntil([&] { return at(0, ChatListModel::PreviewRole) == "second"; }));
  EXPECT_EQ(model_->rowCount(), 1);
  EXPECT_EQ(model_->data(model_->index(0), ChatListModel::UnreadCountRole).toInt(), 2);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(inserts.count(), 0);
  EXPECT_GE(changes.count(), 1);
}

// A text of a megabyte shows in its row as its start: a line shows no more,
// and the whole would be laid out and read out with every change of the row.
TEST_F(ChatListModelTest, ALongTextPreviewsItsStartWithItsSpoilersMasked) {
  const QString start = QStringLiteral("The start of a long paste ");
  QString body = start + QString(1 << 20, u'x');
  receive("bob", "w1", body.toStdString(), 1'800'000'000'000);
  ASSERT_TRUE(waitUntil([&] { return model_->rowCount() == 1; }));
  const QString shown = at(0, ChatListModel::PreviewRole);
  EXPECT_EQ(shown.size(), kPreviewUnits);
  EXPECT_TRUE(shown.startsWith(start));

  // A spoiler running past the cut stays hidden in what is kept of it; a
  // pair of surrogates at the cut is never split.
  const std::string spoiler = R"([{"type":"spoiler","offset":10,"length":1000}])";
  const QString masked = previewText(start + QString(1000, u'y'), spoiler);
  EXPECT_EQ(masked.size(), kPreviewUnits);
  EXPECT_EQ(masked.mid(10).count(u'y'), 0);
  const QString emoji = QString(kPreviewUnits - 1, u'a') + QString::fromUtf8("😀") + "tail";
  EXPECT_EQ(previewText(emoji, std::nullopt), QString(kPreviewUnits - 1, u'a'));
}

// The preview of a message that waits for its key reads the marks it was
// given and follows them when they change.
TEST_F(ChatListModelTest, AWaitingMessagePreviewFollowsItsMark) {
  QTemporaryDir dir;
  app::E2EEMessageMarks marks(dir.filePath("marks.json"));
  model_->setEncryptionMarks(&marks);
  ASSERT_TRUE(marks.recordWaiting("w9", true, "held"));
  appVM_->incoming().handleWaitingMessage("bob", "me", "w9", 1'800'000'000'000);
  ASSERT_TRUE(waitUntil([&] { return model_->rowCount() == 1; }));
  EXPECT_EQ(at(0, ChatListModel::PreviewRole), "Waiting for the key\u2026");
  marks.markLost("w9");
  EXPECT_TRUE(waitUntil(
      [&] { return at(0, ChatListModel::PreviewRole) == "Sent before this device was linked"; }));
  marks.wipe();
  EXPECT_TRUE(waitUntil([&] { return at(0, ChatListModel::PreviewRole).isEmpty(); }));
  model_->setEncryptionMarks(nullptr);
}

TEST_F(ChatListModelTest, NewMessageMovesItsChatToTheTop) {
  addChat("carol", "Carol", 1'700'000'100.0);
  addChat("bob", "Bob", 1'700'000'050.0);
  addChat("dave", "Dave", 1'700'000'010.0);
  appVM_->reloadChats();
  ASSERT_EQ(titles(), (std::vector<std::string>{"Carol", "Bob", "Dave"}));

  QSignalSpy moves(model_.get(), &QAbstractItemModel::rowsMoved);
  QSignalSpy removes(model_.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  receive("dave", "w9", "newest", 1'700'000'200'000);
  // The incoming path may retitle the chat, so rows are named by peer here.
  const auto peers = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < model_->rowCount(); ++i) {
      out.push_back(at(i, ChatListModel::PeerIdRole).toStdString());
    }
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return peers().front() == "dave"; }));
  EXPECT_EQ(peers(), (std::vector<std::string>{"dave", "carol", "bob"}));
  EXPECT_EQ(at(0, ChatListModel::PreviewRole), "newest");
  EXPECT_GE(moves.count(), 1);
  EXPECT_EQ(removes.count(), 0);
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(ChatListModelTest, ABurstOfStoreChangesReloadsTheChatsOnce) {
  addChat("bob", "Bob", 100);
  QSignalSpy reloads(appVM_.get(), &state::AppViewModel::chatsChanged);
  // Three chats the list does not show yet, each saved (and announced) by
  // itself in one turn.
  addChat("amy", "Amy", 90);
  addChat("cleo", "Cleo", 80);
  addChat("dan", "Dan", 70);
  ASSERT_TRUE(waitUntil([&] { return reloads.count() > 0; }));
  testing::drainEvents();
  EXPECT_EQ(reloads.count(), 1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Bob", "Amy", "Cleo", "Dan"}));
}

TEST_F(ChatListModelTest, SearchTextFiltersTitlesAndPeerIds) {
  addChat("alice", "Alice Smith", 400);
  addChat("bob.k", "Bob", 300);
  addChat("r1", "Renée", 200);
  appVM_->reloadChats();
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> titles;
    const char* state;
  };
  const std::array cases = {
      Case{"empty keeps all", "", {"Alice Smith", "Bob", "Renée"}, "list"},
      Case{"capitals match", "ALICE", {"Alice Smith"}, "list"},
      Case{"small letters match", "smith", {"Alice Smith"}, "list"},
      Case{"a trailing blank is kept", "smith ", {}, "noResults"},
      Case{"part of the peer id", "ob.k", {"Bob"}, "list"},
      Case{"accents are not ignored", "renee", {}, "noResults"},
      Case{"accented capitals", "RENÉE", {"Renée"}, "list"},
      Case{"blanks only", " ", {"Alice Smith"}, "list"},
      Case{"one unmatched character", "x", {}, "noResults"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model_->search()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(titles(), c.titles);
    EXPECT_EQ(model_->contentState().toStdString(), c.state);
  }
}

TEST_F(ChatListModelTest, ADeletedPeersChatIsTitledDeletedAccount) {
  addChat("gone", "Gone Person", 400);
  addChat("team", "Team", 300, "group");
  appVM_->reloadChats();
  ASSERT_EQ(titles(), (std::vector<std::string>{"Gone Person", "Team"}));

  // The peer's cached profile marks the account deleted.
  profile::ProfileStore& profiles = vm_->profileStore();
  profiles.loadCache("me");
  const QString folder = profiles.cacheDirectory() + "/peers-" + profile::userFileName("me");
  const nlohmann::json record = {{"view", {{"username", "gone"}, {"rev", 1}, {"deleted", true}}},
                                 {"checkedAt", 0}};
  profile::writeFileAtomically(profile::fileIn(folder, profile::userFileName("gone") + ".json"),
                               QByteArray::fromStdString(record.dump()));
  profiles.peers().ask("gone", false, false);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Deleted account", "Team"}));
}

TEST_F(ChatListModelTest, OpeningAFoundPersonMakesTheChatAndAsksToShowIt) {
  QSignalSpy shown(&notices_, &app::AppNotifications::showChat);
  model_->search()->setText("erin");
  const QString id = model_->openFoundPerson("erin");
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(model_->search()->text(), "");
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.front().front().toString(), id);
  EXPECT_EQ(model_->indexOfChat(id), 0);
  // A second time finds the same chat.
  EXPECT_EQ(model_->openFoundPerson("erin"), id);
  EXPECT_EQ(model_->rowCount(), 1);
}

}  // namespace
}  // namespace kandro::chat
