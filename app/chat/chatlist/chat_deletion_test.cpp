// The delete and leave flow of the chat list's rows against the real app
// state and chat view model over a store in a temporary folder.
#include "app/chat/chatlist/chat_deletion.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "app/chat/chatlist/chat_list_test_support.h"

namespace kandro::chat {
namespace {

using testing::GroupServiceDouble;
using testing::RoomActionsDouble;

class ChatDeletionTest : public testing::ChatListFixture {
 protected:
  ChatDeletion& deletion() { return *model_->deletion(); }

  // A group the user is a member of and a channel they own, in the list.
  struct Rooms {
    store::ChatPtr member, owned;
    QString memberId, ownedId;
  };
  Rooms addRooms() {
    Rooms r;
    r.member = addChat("g-member", "Member", 200, "group");
    r.owned = addChat("g-owned", "Owned", 100, "channel");
    r.owned->setGroupRole("owner");
    EXPECT_TRUE(context_->save().ok());
    appVM_->reloadChats();
    r.memberId = QString::fromStdString(r.member->id().toString());
    r.ownedId = QString::fromStdString(r.owned->id().toString());
    return r;
  }
};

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

TEST_F(ChatDeletionTest, DeleteItemsAndAlertTexts) {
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
    deletion().requestDelete(id);
    EXPECT_EQ(deletion().closeAlertShown(), c.closeAlert);
    EXPECT_EQ(deletion().deleteAlertShown(), !c.closeAlert);
    if (c.closeAlert) {
      EXPECT_EQ(deletion().closeAlertTitle().toStdString(), c.title);
      EXPECT_EQ(deletion().closeAlertMessage().toStdString(), c.message);
      EXPECT_EQ(deletion().closeAlertConfirm().toStdString(), c.confirm);
      deletion().dismissCloseAlert();
      EXPECT_FALSE(deletion().closeAlertShown());
    } else {
      EXPECT_EQ(deletion().deleteAlertTitle().toStdString(), c.title);
      EXPECT_EQ(deletion().deleteAlertMessage().toStdString(), c.message);
      deletion().dismissDeleteAlert();
      EXPECT_FALSE(deletion().deleteAlertShown());
    }
    // Cancelling removes nothing.
    EXPECT_EQ(model_->indexOfChat(id), row);
    ASSERT_NE(storage_.chats().chat(chat->id()), nullptr);
  }
}

TEST_F(ChatDeletionTest, ConfirmedDeleteRemovesTheChatAndItsMessages) {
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
  deletion().requestDelete(QString::fromStdString(chat->id().toString()));
  deletion().confirmDelete();
  EXPECT_FALSE(deletion().deleteAlertShown());
  EXPECT_EQ(titles(), std::vector<std::string>{"Carol"});
  EXPECT_EQ(removes.count(), 1);
  EXPECT_EQ(storage_.chats().chat(chat->id()), nullptr);
  EXPECT_TRUE(storage_.messages().messages(chat->id(), std::nullopt, 10).empty());
  EXPECT_NE(storage_.chats().chat(keep->id()), nullptr);
  // A second confirmation without a new request does nothing.
  deletion().confirmDelete();
  EXPECT_EQ(model_->rowCount(), 1);
}

TEST_F(ChatDeletionTest, LeavingAndDeletingRooms) {
  RoomActionsDouble rooms;
  const auto [member, owned, memberId, ownedId] = addRooms();

  // Without the group service the user is told, and nothing is removed.
  deletion().requestDelete(memberId);
  deletion().confirmClose();
  EXPECT_TRUE(deletion().roomErrorShown());
  deletion().dismissRoomError();
  EXPECT_FALSE(deletion().roomErrorShown());
  EXPECT_GE(model_->indexOfChat(memberId), 0);

  deletion().setRoomActions(&rooms);
  rooms.leaveAnswer = "not_member";
  deletion().requestDelete(memberId);
  deletion().confirmClose();
  EXPECT_FALSE(deletion().closeAlertShown());
  EXPECT_EQ(deletion().roomError(), "failed: not_member");
  EXPECT_GE(model_->indexOfChat(memberId), 0);

  rooms.leaveAnswer.reset();
  deletion().requestDelete(memberId);
  deletion().confirmClose();
  EXPECT_EQ(model_->indexOfChat(memberId), -1);
  EXPECT_EQ(storage_.chats().chat(member->id()), nullptr);

  // A successful deletion for everyone clears the error still shown.
  deletion().requestDelete(ownedId);
  deletion().confirmClose();
  EXPECT_FALSE(deletion().roomErrorShown());
  EXPECT_EQ(rooms.calls,
            (std::vector<std::string>{"leave:g-member", "leave:g-member", "delete:g-owned"}));
}

// In the app the list is given no room operations of its own: it leaves and
// deletes rooms through its app state's group service.
TEST_F(ChatDeletionTest, RoomsAreClosedThroughTheAppsGroupService) {
  auto groups = std::make_unique<GroupServiceDouble>();
  GroupServiceDouble& service = *groups;
  makeAppViewModel(std::move(groups));
  const auto [member, owned, memberId, ownedId] = addRooms();

  service.rooms.leaveAnswer = "not_member";
  deletion().requestDelete(memberId);
  deletion().confirmClose();
  EXPECT_EQ(deletion().roomError(), "failed: not_member");
  service.rooms.leaveAnswer.reset();
  deletion().requestDelete(memberId);
  deletion().confirmClose();
  EXPECT_EQ(model_->indexOfChat(memberId), -1);
  deletion().requestDelete(ownedId);
  deletion().confirmClose();
  EXPECT_FALSE(deletion().roomErrorShown());
  EXPECT_EQ(service.rooms.calls,
            (std::vector<std::string>{"leave:g-member", "leave:g-member", "delete:g-owned"}));
}

}  // namespace
}  // namespace kandro::chat
