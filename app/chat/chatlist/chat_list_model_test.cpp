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
#include "app/client/e2ee_message_marks.h"
#include "app/people/profiles/profile_cache_files.h"

namespace kandro::chat {
namespace {

using testing::RoomActionsDouble;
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
  for (const char* id : {"a", "b", "c"}) emit notices_.chatMessagesUpdated(id);
  ASSERT_TRUE(waitUntil([&] { return reloads.count() > 0; }));
  testing::drainEvents();
  EXPECT_EQ(reloads.count(), 1);
  EXPECT_EQ(titles(), std::vector<std::string>{"Bob"});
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
    model_->setSearchText(QString::fromUtf8(c.text));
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

TEST_F(ChatListModelTest, ServerResultsLeaveOutSelfAndJoinedPeers) {
  addChat("bob", "Bob", 300);
  auto left = addChat("g-left", "Old", 200, "channel");
  left->setGroupState("left");
  addChat("g-in", "Inside", 100, "channel");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  model_->setSearchText("zzz");
  app::GroupInfoWire inside;
  inside.roomId = "g-in";
  app::GroupInfoWire leftRoom;
  leftRoom.roomId = "g-left";
  leftRoom.name = "Old";
  leftRoom.members = 12;
  appVM_->search().setResults({"me", "bob", "erin"}, {inside, leftRoom});
  EXPECT_EQ(model_->foundPeople(), QStringList{"erin"});
  ASSERT_EQ(model_->foundChannels().size(), 1);
  const auto channel = model_->foundChannels().front().toMap();
  EXPECT_EQ(channel.value("roomId").toString(), "g-left");
  EXPECT_EQ(channel.value("initial").toString(), "O");
  EXPECT_EQ(channel.value("members").toInt(), 12);
  EXPECT_EQ(model_->contentState(), "list");

  // Not connected: a new text clears the results instead of searching.
  model_->setSearchText("zzzz");
  EXPECT_TRUE(appVM_->search().users().empty());
  EXPECT_TRUE(model_->foundPeople().isEmpty());
  EXPECT_EQ(model_->contentState(), "noResults");
}

TEST_F(ChatListModelTest, TypingSendsOneSearchAfterAPauseWhileConnected) {
  std::vector<std::pair<std::int64_t, std::string>> searches;
  model_->setSearchUsers(
      [&](std::int64_t handle, const std::string& text) { searches.emplace_back(handle, text); });
  model_->setGroupsSupportedQuery([](std::int64_t handle) { return handle == 7; });
  EXPECT_FALSE(model_->groupsSupported());
  chat::testing::sessionOf(*vm_).connect("pw");
  ASSERT_TRUE(waitUntil([&] { return vm_->session().connected(); }));
  EXPECT_TRUE(model_->groupsSupported());

  appVM_->search().setResults({"erin"}, {});
  // Two characters after trimming: no search, and the old results go.
  model_->setSearchText(" al \n");
  EXPECT_TRUE(appVM_->search().users().empty());
  // Characters count as the user sees them: two thumbs with a skin tone are
  // two, not four.
  appVM_->search().setResults({"erin"}, {});
  model_->setSearchText(QString::fromUtf8("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD"));
  EXPECT_TRUE(appVM_->search().users().empty());
  model_->setSearchText(" ali");
  model_->setSearchText(" alic ");
  ASSERT_TRUE(waitUntil([&] { return !searches.empty(); }));
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0], (std::pair<std::int64_t, std::string>{7, "alic"}));
}

TEST_F(ChatListModelTest, OpeningAFoundPersonMakesTheChatAndAsksToShowIt) {
  QSignalSpy shown(&notices_, &app::AppNotifications::showChat);
  model_->setSearchText("erin");
  const QString id = model_->openFoundPerson("erin");
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(model_->searchText(), "");
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown.front().front().toString(), id);
  EXPECT_EQ(model_->indexOfChat(id), 0);
  // A second time finds the same chat.
  EXPECT_EQ(model_->openFoundPerson("erin"), id);
  EXPECT_EQ(model_->rowCount(), 1);
}

struct DeleteCase {
  const char* name;
  const char* kind;
  std::optional<std::string> role;
  std::optional<std::string> state;
  const char* label;
  bool closeAlert;
  const char* title;
  const char* message;
  const char* confirm;
};

TEST_F(ChatListModelTest, DeleteItemsAndAlertTexts) {
  const std::array cases = {
      DeleteCase{"direct", "direct", std::nullopt, std::nullopt, "Delete", false, "Delete Chat",
                 "The chat and its messages are removed from all your devices. The other person "
                 "keeps theirs.",
                 "Delete"},
      DeleteCase{"left group", "group", "owner", "left", "Delete", false, "Remove Group",
                 "The group and its messages are removed from this device.", "Delete"},
      DeleteCase{"left channel", "channel", std::nullopt, "left", "Delete", false, "Remove Channel",
                 "The channel and its posts are removed from this device.", "Delete"},
      DeleteCase{"open group, owner", "group", "owner", std::nullopt, "Delete", true,
                 "Delete Group",
                 "The group, its messages and files are removed for every member at once. This "
                 "cannot be undone.",
                 "Delete for Everyone"},
      DeleteCase{"open channel, owner", "channel", "owner", std::nullopt, "Delete", true,
                 "Delete Channel",
                 "The channel, its posts and files are removed for every subscriber at once. "
                 "This cannot be undone.",
                 "Delete for Everyone"},
      DeleteCase{"open group, admin", "group", "admin", std::nullopt, "Leave", true, "Leave Group",
                 "You will stop receiving this group's messages.", "Leave"},
      DeleteCase{"open channel, capitalised owner", "channel", "Owner", std::nullopt, "Leave", true,
                 "Leave Channel", "You will stop receiving this channel's posts.", "Leave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = addChat(std::string("g-") + c.name, c.name, 100, c.kind);
    chat->setGroupRole(c.role);
    chat->setGroupState(c.state);
    ASSERT_TRUE(context_->save().ok());
    appVM_->reloadChats();
    const QString id = QString::fromStdString(chat->id().toString());
    const int row = model_->indexOfChat(id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(at(row, ChatListModel::DeleteLabelRole).toStdString(), c.label);
    model_->requestDelete(id);
    EXPECT_EQ(model_->closeAlertShown(), c.closeAlert);
    EXPECT_EQ(model_->deleteAlertShown(), !c.closeAlert);
    if (c.closeAlert) {
      EXPECT_EQ(model_->closeAlertTitle().toStdString(), c.title);
      EXPECT_EQ(model_->closeAlertMessage().toStdString(), c.message);
      EXPECT_EQ(model_->closeAlertConfirm().toStdString(), c.confirm);
      model_->dismissCloseAlert();
      EXPECT_FALSE(model_->closeAlertShown());
    } else {
      EXPECT_EQ(model_->deleteAlertTitle().toStdString(), c.title);
      EXPECT_EQ(model_->deleteAlertMessage().toStdString(), c.message);
      model_->dismissDeleteAlert();
      EXPECT_FALSE(model_->deleteAlertShown());
    }
    // Cancelling removes nothing.
    EXPECT_EQ(model_->indexOfChat(id), row);
    ASSERT_NE(storage_.chat(chat->id()), nullptr);
  }
}

TEST_F(ChatListModelTest, ConfirmedDeleteRemovesTheChatAndItsMessages) {
  auto keep = addChat("carol", "Carol", 200);
  auto chat = addChat("bob", "Bob", 100);
  auto m = store::KandroChatMessage::make(
      store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text, "bob", false,
      store::KandroChatMessage::FileState::idle, store::dateFromSeconds(100));
  m->setBody("bye");
  context_->insert(m);
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  ASSERT_EQ(model_->rowCount(), 2);

  QSignalSpy removes(model_.get(), &QAbstractItemModel::rowsRemoved);
  model_->requestDelete(QString::fromStdString(chat->id().toString()));
  model_->confirmDelete();
  EXPECT_FALSE(model_->deleteAlertShown());
  EXPECT_EQ(titles(), std::vector<std::string>{"Carol"});
  EXPECT_EQ(removes.count(), 1);
  EXPECT_EQ(storage_.chat(chat->id()), nullptr);
  EXPECT_TRUE(storage_.messages(chat->id(), std::nullopt, 10).empty());
  EXPECT_NE(storage_.chat(keep->id()), nullptr);
  // A second confirmation without a new request does nothing.
  model_->confirmDelete();
  EXPECT_EQ(model_->rowCount(), 1);
}

TEST_F(ChatListModelTest, LeavingAndDeletingRooms) {
  RoomActionsDouble rooms;
  auto member = addChat("g-member", "Member", 200, "group");
  auto owned = addChat("g-owned", "Owned", 100, "channel");
  owned->setGroupRole("owner");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  const QString memberId = QString::fromStdString(member->id().toString());
  const QString ownedId = QString::fromStdString(owned->id().toString());

  // Without the group service the user is told, and nothing is removed.
  model_->requestDelete(memberId);
  model_->confirmClose();
  EXPECT_TRUE(model_->roomErrorShown());
  model_->dismissRoomError();
  EXPECT_FALSE(model_->roomErrorShown());
  EXPECT_GE(model_->indexOfChat(memberId), 0);

  model_->setRoomActions(&rooms);
  rooms.leaveAnswer = "not_member";
  model_->requestDelete(memberId);
  model_->confirmClose();
  EXPECT_FALSE(model_->closeAlertShown());
  EXPECT_EQ(model_->roomError(), "failed: not_member");
  EXPECT_GE(model_->indexOfChat(memberId), 0);

  rooms.leaveAnswer.reset();
  model_->requestDelete(memberId);
  model_->confirmClose();
  EXPECT_EQ(model_->indexOfChat(memberId), -1);
  EXPECT_EQ(storage_.chat(member->id()), nullptr);

  // A successful deletion for everyone clears the error still shown.
  model_->requestDelete(ownedId);
  model_->confirmClose();
  EXPECT_FALSE(model_->roomErrorShown());
  EXPECT_EQ(rooms.calls,
            (std::vector<std::string>{"leave:g-member", "leave:g-member", "delete:g-owned"}));
}

}  // namespace
}  // namespace kandro::chat
