// The chat list model following the store's notices of changed chats: one
// chat's change touches its row only, and whatever the changes the list is
// the one a fresh model builds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/chat/chatlist/chat_list_model.h"
#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/client/app_notifications.h"

namespace kandro::chat {
namespace {

using testing::drainEvents;

class ChatListNoticesTest : public testing::ChatListFixture {
 protected:
  std::vector<std::string> peers() const {
    std::vector<std::string> out;
    for (int i = 0; i < model_->rowCount(); ++i) {
      out.push_back(at(i, ChatListModel::PeerIdRole).toStdString());
    }
    return out;
  }

  // Every role of every row, one text per row.
  static std::vector<std::string> rowsOf(const ChatListModel& model) {
    std::vector<std::string> out;
    const auto roles = model.roleNames();
    for (int i = 0; i < model.rowCount(); ++i) {
      std::string line;
      for (int role = ChatListModel::ChatIdRole; role <= ChatListModel::CanPreviewRole; ++role) {
        line += roles.value(role).toStdString() + "=" +
                model.data(model.index(i), role).toString().toStdString() + " ";
      }
      out.push_back(line);
    }
    return out;
  }

  // The list a model made now, over an app state that reads the store now,
  // shows.
  std::vector<std::string> freshRows() {
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = dir_.path() + "/fresh.ini";
    state::AppViewModel app(*host_, std::move(options));
    app.reloadChats();
    ChatListModel fresh;
    fresh.setStorage(&storage_);
    fresh.setAppViewModel(&app);
    fresh.setChatViewModel(vm_.get());
    fresh.search()->setText(model_->search()->text());
    return rowsOf(fresh);
  }
};

TEST_F(ChatListNoticesTest, ABurstOfSavesOfOneChatUpdatesItsRowOnceWithoutReadingTheChats) {
  addChat("carol", "Carol", 300);
  const store::ChatPtr bob = addChat("bob", "Bob", 200);
  addChat("dave", "Dave", 100);
  appVM_->reloadChats();
  drainEvents();
  ASSERT_EQ(peers(), (std::vector<std::string>{"carol", "bob", "dave"}));

  QSignalSpy reloads(appVM_.get(), &state::AppViewModel::chatsChanged);
  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  QSignalSpy moves(model_.get(), &QAbstractItemModel::rowsMoved);
  QSignalSpy changes(model_.get(), &QAbstractItemModel::dataChanged);
  // Each save is announced by the store.
  for (int unread = 0; unread <= 4; ++unread) {
    bob->setUnreadCount(unread);
    ASSERT_TRUE(context_->save().ok());
  }
  drainEvents();

  EXPECT_EQ(reloads.count(), 0);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(moves.count(), 0);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.front().at(0).toModelIndex().row(), 1);
  EXPECT_EQ(changes.front().at(1).toModelIndex().row(), 1);
  EXPECT_EQ(model_->data(model_->index(1), ChatListModel::UnreadCountRole).toInt(), 4);
}

TEST_F(ChatListNoticesTest, ASavedNewerMessageTimeMovesTheChatsRowToItsPlace) {
  addChat("carol", "Carol", 300);
  addChat("bob", "Bob", 200);
  const store::ChatPtr dave = addChat("dave", "Dave", 100);
  appVM_->reloadChats();
  drainEvents();

  QSignalSpy resets(model_.get(), &QAbstractItemModel::modelReset);
  QSignalSpy moves(model_.get(), &QAbstractItemModel::rowsMoved);
  QSignalSpy removes(model_.get(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserts(model_.get(), &QAbstractItemModel::rowsInserted);
  dave->setLastMessageAt(store::dateFromSeconds(250));
  ASSERT_TRUE(context_->save().ok());
  drainEvents();

  EXPECT_EQ(peers(), (std::vector<std::string>{"carol", "dave", "bob"}));
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(removes.count(), 0);
  EXPECT_EQ(inserts.count(), 0);
  EXPECT_EQ(rowsOf(*model_), freshRows());
}

// A seeded run of the changes the list meets: messages in and out through
// the app state, chats whose time and unread count change behind it with
// only a save, new and deleted chats, the search text. After each step
// the list is the one a fresh model builds.
TEST_F(ChatListNoticesTest, AfterAnyRunOfChangesTheListIsTheOneAFreshModelBuilds) {
  const std::vector<std::string> names = {"amy", "bob", "cleo", "dan", "eve", "fox"};
  const std::vector<QString> searches = {"", "o", "e", "zz"};
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) {
      return static_cast<std::size_t>(random() % static_cast<unsigned>(n));
    };
    std::int64_t ms = 1'800'000'000'000 + static_cast<std::int64_t>(seed) * 10'000'000;
    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(step);
      const std::string& peer = names[pick(names.size())];
      const store::ChatPtr chat = storage_.chats().chat(peer);
      switch (pick(6)) {
        case 0:
        case 1:
          ms += 1000;
          receive(peer, "m" + std::to_string(seed) + "-" + std::to_string(step), "text " + peer,
                  ms);
          break;
        case 2:
          if (!chat) break;
          chat->setLastMessageAt(store::dateFromSeconds(static_cast<double>(ms / 1000 - 500) +
                                                        static_cast<double>(pick(1000))));
          chat->setUnreadCount(static_cast<std::int64_t>(pick(9)));
          ASSERT_TRUE(context_->save().ok());
          break;
        case 3:
          if (chat) break;
          addChat(peer, peer, static_cast<double>(ms / 1000 - pick(2000)));
          break;
        case 4:
          if (!chat) break;
          ASSERT_TRUE(storage_.deleteChat(chat).ok());
          break;
        case 5:
          model_->search()->setText(searches[pick(searches.size())]);
          break;
      }
      drainEvents();
      ASSERT_EQ(rowsOf(*model_), freshRows());
    }
  }
}

}  // namespace
}  // namespace kandro::chat
