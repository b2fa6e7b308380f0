// Placeholders of messages waiting for their keys, and files the server
// announces.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;

class PlaceholdersAndFilesTest : public AppStateTest {
 protected:
  // What the encryption layer does for a held message: a mark that shows a
  // row, then the placeholder report.
  void hold(const std::string& sender, const std::string& id, std::int64_t ts,
            const std::string& target = "me") {
    marks_.waiting[id] = true;
    vm_->incoming().handleWaitingMessage(sender, target, id, ts);
  }
};

TEST_F(PlaceholdersAndFilesTest, PlaceholderIsReplacedByTheRealMessage) {
  hold("alice", "m1", millisAgo(3));
  hold("alice", "m1", millisAgo(3));
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->body(), "");
  EXPECT_EQ(chatOf("alice")->unreadCount(), 1);
  EXPECT_EQ(updated_.size(), 2u) << "the chat made and the placeholder; the repeat adds nothing";
  EXPECT_TRUE(notified_.empty()) << "a placeholder has no text to show";

  host_.sounds.clear();
  deliver("alice", "m1", "the real text", millisAgo(3));
  rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->body(), "the real text");
  EXPECT_EQ(chatOf("alice")->unreadCount(), 1) << "not counted a second time";
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(marks_.waiting.empty());
  // The opened message is the first the person can read: it is notified,
  // once.
  const std::vector<std::vector<std::string>> once{{"alice", "text", "the real text", "alice"}};
  EXPECT_EQ(notified_, once);
  deliver("alice", "m1", "the real text", millisAgo(3));
  EXPECT_EQ(notified_, once) << "a repeated delivery is not notified again";
}

TEST_F(PlaceholdersAndFilesTest, PlaceholderCases) {
  struct Case {
    const char* name;
    std::string sender;
    std::string target;
    bool firstSync;
    std::int64_t ts;
    std::size_t rows;
    int unread;
    bool outgoing;
  };
  const std::array<Case, 4> cases{{
      {"from a peer", "alice", "me", false, 5000, 1, 1, false},
      {"from my other device", "me", "bob", false, 5000, 1, 0, true},
      {"during first sync", "carol", "me", true, 5000, 1, 0, false},
      {"stamped 0", "dave", "me", false, 0, 1, 1, false},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.firstSync) {
      for (const auto& chat : s().chats().allChats()) ASSERT_TRUE(s().deleteChat(chat).ok());
      vm_->onClientDisconnected();
      vm_->onClientConnected();
    } else {
      vm_->handleServiceNotice(R"({"type":"history_ack"})");
    }
    const std::string peer = c.sender == "me" ? c.target : c.sender;
    hold(c.sender, "h" + std::to_string(n++), c.ts, c.target);
    auto rows = rowsOf(peer);
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows[0]->isOutgoing(), c.outgoing);
    EXPECT_EQ(chatOf(peer)->unreadCount(), c.unread);
    if (c.ts == 0) {
      EXPECT_EQ(rows[0]->timestamp(), clock_->now());
    }
  }
  EXPECT_TRUE(host_.sounds.empty());
  EXPECT_TRUE(client_->receipts.empty());
}

TEST_F(PlaceholdersAndFilesTest, HeldMessageAlreadyStoredAddsNothing) {
  deliver("alice", "m1", "here already", millisAgo(1));
  hold("alice", "m1", millisAgo(1));
  EXPECT_EQ(rowsOf("alice").size(), 1u);
}

TEST_F(PlaceholdersAndFilesTest, OfferedFileFromAPeer) {
  vm_->incoming().handleFileAvailable("alice", "f1", "a.pdf", 1234, "");
  vm_->incoming().handleFileAvailable("alice", "f1", "a.pdf", 1234, "");
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->kind(), Kind::fileNotif);
  EXPECT_EQ(rows[0]->fileName(), "a.pdf");
  EXPECT_EQ(rows[0]->fileSize(), 1234);
  EXPECT_EQ(rows[0]->timestamp(), clock_->now());
  EXPECT_FALSE(rows[0]->filePath());
  EXPECT_EQ(chatOf("alice")->unreadCount(), 1);
  EXPECT_EQ(host_.sounds.size(), 1u);
  EXPECT_EQ(vm_->incoming().unknownSenders().count("alice"), 1u);
  EXPECT_TRUE(client_->receipts.empty());
  clock_->advance(5);
  EXPECT_TRUE(client_->receipts.empty()) << "a file announcement asks for no receipt";
}

TEST_F(PlaceholdersAndFilesTest, KnownFilesAreNotAnnouncedTwice) {
  auto chat = s().chats().ensureChat("alice");
  auto asMedia = addMessage(*chat, "m1", 10, Kind::media);
  asMedia->setFileId("f-media");
  auto upload = addMessage(*chat, "", 11, Kind::fileNotif, true, "me");
  upload->setFileId("upload-f-up");
  ASSERT_TRUE(ctx().save().ok());
  vm_->incoming().handleFileAvailable("alice", "f-media", "x", 1, "");
  vm_->incoming().handleFileAvailable("alice", "m1", "x", 1, "");
  vm_->incoming().handleFileAvailable("alice", "f-up", "x", 1, "");
  EXPECT_EQ(rowsOf("alice").size(), 2u);
  vm_->incoming().handleFileAvailable("alice", "", "x", 1, "");
  vm_->incoming().handleFileAvailable("alice", "", "x", 1, "");
  EXPECT_EQ(rowsOf("alice").size(), 4u) << "an empty file id is never a repeat";
}

TEST_F(PlaceholdersAndFilesTest, OfferedFileCases) {
  struct Case {
    const char* name;
    std::string sender;
    std::string recipient;
    bool catchingUp;
    bool firstSync;
    int unread;
    std::size_t sounds;
  };
  const std::array<Case, 4> cases{{
      {"sent from my other device", "me", "bob", false, false, 0, 0},
      // The service names whom each announcement is for: naming the user,
      // the file is the sender's.
      {"naming me as its recipient", "erin", "me", false, false, 1, 1},
      {"catching up", "carol", "", true, false, 1, 0},
      {"first sync", "dave", "", true, true, 0, 0},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.firstSync) {
      for (const auto& chat : s().chats().allChats()) ASSERT_TRUE(s().deleteChat(chat).ok());
    } else {
      s().chats().ensureChat("anchor");
    }
    if (c.catchingUp) vm_->onClientConnected();
    ASSERT_EQ(vm_->catchUp().firstSync(), c.firstSync);
    host_.sounds.clear();
    vm_->incoming().handleFileAvailable(c.sender, "cf" + std::to_string(n++), "x", 1, c.recipient);
    const bool own = !c.recipient.empty() && c.recipient != "me";
    const std::string peer = own ? c.recipient : c.sender;
    auto rows = rowsOf(peer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->isOutgoing(), own);
    EXPECT_EQ(chatOf(peer)->unreadCount(), c.unread);
    EXPECT_EQ(host_.sounds.size(), c.sounds);
  }
  EXPECT_EQ(vm_->incoming().unknownSenders().count("me"), 0u);
}

TEST_F(PlaceholdersAndFilesTest, AnnouncementWithoutAPeerIsDropped) {
  vm_->incoming().handleFileAvailable("", "f1", "x", 1, "");
  vm_->incoming().handleFileAvailable("me", "f2", "x", 1, "");
  EXPECT_TRUE(s().chats().allChats().empty());
}

}  // namespace
}  // namespace kandro::state::testing
