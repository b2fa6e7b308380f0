// Message events: edits, reactions, receipts and media that travel as events.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using Payload = app::MessageEventPayload;

class MessageEventsTest : public AppStateTest {
 protected:
  Payload reaction(const std::string& sender, const std::string& id, const std::string& target,
                   const std::string& emoji, bool remove = false, const std::string& to = "me") {
    Payload e = event(sender, id, "reaction", 1000, to);
    e.body.reaction = Payload::Reaction{target, emoji, remove};
    return e;
  }

  Payload media(const std::string& sender, const std::string& id, const std::string& fileId,
                const std::string& type, std::optional<std::string> key = std::nullopt,
                std::optional<std::string> security = std::nullopt) {
    Payload e = event(sender, id, "media", 0);
    store::MediaPayload m;
    m.fileId = fileId;
    m.type = type;
    m.key = std::move(key);
    m.mime = "application/octet-stream";
    m.size = 42;
    e.body.media = m;
    e.security = std::move(security);
    return e;
  }
};

TEST_F(MessageEventsTest, EditBeforeItsMessageWaitsAndPosts) {
  auto chat = s().chats().ensureChat("alice");
  updated_.clear();
  Payload e = event("alice", "ed1", "edit", millisAgo(10));
  e.body.edit = Payload::Edit{"m1", "new", std::vector<store::TextEntity>{}, {}, {}};
  vm_->events().onMessageEvent(e);
  vm_->events().onMessageEvent(e);
  auto events = s().events().events(store::TargetMessageId{"m1"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0]->entitiesJSON()) << "an empty entity list is stored as none";
  EXPECT_EQ(updated_, std::vector<QString>{idText(*chat)}) << "one post for the first copy";
  deliver("alice", "m1", "old", millisAgo(20));
  EXPECT_EQ(s().messages().message("m1")->body(), "new");
}

TEST_F(MessageEventsTest, ReactionRaisesUnreadOnlyWhenTheUserIsNotLooking) {
  struct Case {
    const char* name;
    std::string sender;
    bool remove;
    bool onScreen;
    bool firstSync;
    int unread;
  };
  const std::array<Case, 5> cases{{
      {"closed chat", "alice", false, false, false, 1},
      {"open chat", "alice", false, true, false, 0},
      {"removal", "alice", true, false, false, 0},
      {"own reaction from another device", "me", false, false, false, 0},
      {"first sync", "alice", false, false, true, 0},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.firstSync) {
      for (const auto& chat : s().chats().allChats()) ASSERT_TRUE(s().deleteChat(chat).ok());
      vm_->onClientConnected();
      ASSERT_TRUE(vm_->catchUp().firstSync());
    }
    auto chat = s().chats().ensureChat("alice");
    chat->setUnreadCount(0);
    vm_->screen().setVisibleChatId(c.onScreen ? std::optional(chat->id()) : std::nullopt);
    vm_->events().onMessageEvent(reaction(c.sender, "r" + std::to_string(n++), "m1", "👍", c.remove,
                                          c.sender == "me" ? "alice" : "me"));
    EXPECT_EQ(chat->unreadCount(), c.unread);
  }
}

TEST_F(MessageEventsTest, IncompleteEventsStoreNothingButEndWaitingMarks) {
  struct Case {
    const char* name;
    Payload event;
  };
  Payload noEmoji = reaction("alice", "x1", "m1", "");
  Payload noEditBody = event("alice", "x2", "edit");
  Payload heardStatus = event("alice", "x3", "receipt");
  heardStatus.body.receipt = Payload::Receipt{"m1", "heard"};
  Payload vote = event("alice", "x4", "vote");
  Payload hidden = event("alice", "x5", "hidden");
  hidden.body.hidden = Payload::Delete{"m1", std::string("admin")};
  const std::array<Case, 5> cases{{{"reaction without emoji", noEmoji},
                                   {"edit without body", noEditBody},
                                   {"receipt with unknown status", heardStatus},
                                   {"vote", vote},
                                   {"hidden", hidden}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    marks_.waiting[c.event.messageId] = true;
    vm_->events().onMessageEvent(c.event);
    EXPECT_EQ(marks_.waiting.count(c.event.messageId), 0u);
  }
  EXPECT_TRUE(s().events().events(std::string("alice")).empty());
  EXPECT_TRUE(updated_.empty());
}

TEST_F(MessageEventsTest, DroppedEvents) {
  vm_->events().onMessageEvent(reaction("me", "s1", "m1", "👍", false, "me"));
  vm_->events().onMessageEvent(reaction("alice", "", "m1", "👍"));
  EXPECT_TRUE(s().events().events(std::string("me")).empty());
  EXPECT_TRUE(s().events().events(std::string("alice")).empty());
  EXPECT_TRUE(s().chats().allChats().empty());
}

TEST_F(MessageEventsTest, NetworkEventCannotTakeALocalEventId) {
  addNote();
  // A peer names its reaction like this device's heard mark of the note.
  vm_->events().onMessageEvent(reaction("alice", "heard-w1", "w1", "👍"));
  vm_->events().onMessageEvent(reaction("alice", "local-delete:w1", "w1", "👍"));
  EXPECT_TRUE(s().events().events(store::TargetMessageId{"w1"}).empty());
  vm_->receipts().acknowledgeMedia("f1");
  auto events = s().events().events(store::TargetMessageId{"w1"});
  bool heard = false;
  for (const auto& e : events)
    heard = heard || (e->kind() == "heard" && e->eventId() == "heard-w1");
  EXPECT_TRUE(heard) << "the local heard mark is still recorded";
}

TEST_F(MessageEventsTest, PlayedReceiptIsStoredOnceAndPosted) {
  auto chat = s().chats().ensureChat("alice");
  updated_.clear();
  Payload e = event("alice", "pl1", "receipt");
  e.body.receipt = Payload::Receipt{"w1", "played"};
  vm_->events().onMessageEvent(e);
  vm_->events().onMessageEvent(e);
  EXPECT_EQ(s().events().events(store::TargetMessageId{"w1"}).size(), 1u);
  EXPECT_EQ(updated_, std::vector<QString>{idText(*chat)});
}

TEST_F(MessageEventsTest, MediaEventsBecomeRows) {
  vm_->events().onMessageEvent(media("alice", "md1", "f1", "image"));
  vm_->events().onMessageEvent(media("alice", "md1", "f1", "image"));
  vm_->events().onMessageEvent(media("alice", "md2", "f2", "image", "k", std::nullopt));
  vm_->events().onMessageEvent(media("alice", "md3", "f3", "file", "k", "encrypted"));
  Payload named = media("alice", "md4", "f4", "file", "k", "encrypted");
  named.body.media->name = "report.pdf";
  vm_->events().onMessageEvent(named);
  vm_->events().onMessageEvent(media("alice", "md5", "", "image"));

  auto image = s().messages().message("md1");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->kind(), Kind::media);
  EXPECT_EQ(image->mediaType(), "image");
  EXPECT_EQ(image->fileId(), "f1");
  EXPECT_EQ(rowsOf("alice").size(), 4u) << "one row per message id; an empty file id is dropped";
  EXPECT_FALSE(s().messages().message("md2")->sealedMediaJSON())
      << "a key without \"encrypted\" is plain";
  auto sealedFile = s().messages().message("md3");
  EXPECT_EQ(sealedFile->kind(), Kind::fileNotif);
  EXPECT_EQ(sealedFile->fileName(), "f3");
  EXPECT_TRUE(sealedFile->sealedMediaJSON());
  EXPECT_EQ(s().messages().message("md4")->fileName(), "report.pdf");
  EXPECT_EQ(chatOf("alice")->unreadCount(), 4);
  EXPECT_EQ(host_.autoDownloads.size(), 2u) << "sealed files start no download";
}

TEST_F(MessageEventsTest, MediaMessageTakesThePlaceOfItsFileAnnouncement) {
  // The service announces the upload, then delivers its media message; on a
  // busy main thread the announcement can be handled first.
  vm_->incoming().handleFileAvailable("alice", "f1", "file.jpg", 42, "");
  ASSERT_EQ(rowsOf("alice").size(), 1u);
  ASSERT_EQ(host_.sounds.size(), 1u);
  // A photo that reached the chat earlier under the same file (a forward) is
  // another message and stays.
  auto chat = s().chats().ensureChat("alice");
  auto forwarded = addMessage(*chat, "fw1", 5, Kind::media);
  forwarded->setFileId("f1");
  ASSERT_TRUE(ctx().save().ok());

  vm_->events().onMessageEvent(media("alice", "md1", "f1", "photo"));
  vm_->incoming().handleFileAvailable("alice", "f1", "file.jpg", 42, "");
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 2u) << "the photo and the earlier forward, no file row";
  for (const auto& row : rows) EXPECT_EQ(row->kind(), Kind::media);
  EXPECT_TRUE(s().messages().message("md1"));
  EXPECT_EQ(chatOf("alice")->unreadCount(), 1) << "the announcement counted it already";
  EXPECT_EQ(host_.sounds.size(), 1u);
  EXPECT_EQ(host_.autoDownloads.size(), 1u);

  // A sealed file keeps its key although its announcement came first.
  vm_->incoming().handleFileAvailable("alice", "f3", "f3", 42, "");
  vm_->events().onMessageEvent(media("alice", "f3", "f3", "file", "k", "encrypted"));
  auto sealedFile = s().messages().message("f3");
  ASSERT_TRUE(sealedFile);
  EXPECT_TRUE(sealedFile->sealedMediaJSON());
  EXPECT_EQ(rowsOf("alice").size(), 3u);
  EXPECT_EQ(chatOf("alice")->unreadCount(), 2);

  // The other order leaves one row as well.
  vm_->events().onMessageEvent(media("alice", "md2", "f2", "photo"));
  vm_->incoming().handleFileAvailable("alice", "f2", "file.jpg", 42, "");
  EXPECT_EQ(rowsOf("alice").size(), 4u);
  EXPECT_EQ(chatOf("alice")->unreadCount(), 3);
}

TEST_F(MessageEventsTest, EachArrivalIsNotifiedOnceAsWhatItTurnsOutToBe) {
  // The announcement of a photo's file waits for the photo's message, which
  // takes its place and is notified instead.
  vm_->incoming().handleFileAvailable("alice", "f1", "file.jpg", 42, "");
  clock_->advance(1);
  EXPECT_TRUE(notified_.empty()) << "the message of a picture may follow its file";
  vm_->events().onMessageEvent(media("alice", "md1", "f1", "photo"));
  clock_->advance(10);
  // A voice note; a sealed file, which also drops its announcement; a plain
  // file that no message follows.
  vm_->events().onMessageEvent(media("alice", "md2", "f2", "voice"));
  vm_->incoming().handleFileAvailable("alice", "f3", "f3", 42, "");
  Payload sealed = media("alice", "f3", "f3", "file", "k", "encrypted");
  sealed.body.media->name = "minutes.pdf";
  vm_->events().onMessageEvent(sealed);
  vm_->incoming().handleFileAvailable("alice", "f4", "report.pdf", 42, "");
  clock_->advance(IncomingMessages::kFileNoticeGraceSeconds);
  // Nothing of a muted chat, nor of the user's own other device.
  s().chats().ensureChat("quiet")->setIsMuted(true);
  vm_->incoming().handleFileAvailable("quiet", "f5", "x.bin", 1, "");
  vm_->events().onMessageEvent(media("quiet", "md6", "f6", "photo"));
  Payload own = media("me", "md7", "f7", "photo");
  own.target = "alice";
  vm_->events().onMessageEvent(own);
  clock_->advance(10);
  const std::vector<std::vector<std::string>> expected{
      {"alice", "media", "photo", "alice"},
      {"alice", "media", "voice", "alice"},
      {"alice", "fileNotif", "minutes.pdf", "alice"},
      {"alice", "fileNotif", "report.pdf", "alice"},
  };
  EXPECT_EQ(notified_, expected);
}

TEST_F(MessageEventsTest, SealedFileThisDeviceUploadedIsNotStoredAgain) {
  auto chat = s().chats().ensureChat("alice");
  auto upload = addMessage(*chat, "", 10, Kind::fileNotif, true, "me");
  upload->setFileId("upload-f9");
  ASSERT_TRUE(ctx().save().ok());
  vm_->events().onMessageEvent(media("me", "md9", "f9", "file", "k", "encrypted"));
  EXPECT_EQ(rowsOf("alice").size(), 1u);
}

TEST_F(MessageEventsTest, MediaFromAnotherDeviceIsOutgoingAndQuiet) {
  Payload own = media("me", "mo1", "fo1", "voice");
  own.target = "alice";
  vm_->events().onMessageEvent(own);
  auto row = s().messages().message("mo1");
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->isOutgoing());
  EXPECT_EQ(chatOf("alice")->unreadCount(), 0);
  EXPECT_TRUE(vm_->incoming().unknownSenders().empty());
  EXPECT_TRUE(host_.sounds.empty());
}

}  // namespace
}  // namespace kandro::state::testing
