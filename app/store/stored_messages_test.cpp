// StoredMessages and StoredFiles: messages, paging and files.
#include <gtest/gtest.h>

#include <array>
#include <regex>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::sqliteSteps;
using testing::StoreTest;
using testing::writeFile;
using Kind = KandroChatMessage::MessageKind;
using FState = KandroChatMessage::FileState;
namespace fs = std::filesystem;

class StorageMessagesTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    chat_ = s().chats().ensureChat("bob");
    other_ = s().chats().ensureChat("carol");
  }

  MessagePtr fileRow(const Chat& chat, const std::string& fileId, std::optional<std::string> path,
                     Kind kind = Kind::fileReady, double seconds = 1) {
    auto m = addMessage(chat, "", seconds, kind);
    m->setFileId(fileId);
    m->setFilePath(std::move(path));
    return m;
  }

  std::vector<double> times(const std::vector<MessagePtr>& rows) {
    std::vector<double> out;
    for (const auto& m : rows) out.push_back(secondsSince1970(m->timestamp()));
    return out;
  }

  ChatPtr chat_;
  ChatPtr other_;
};

TEST_F(StorageMessagesTest, PagingIsNewestFirstAndStrictlyBefore) {
  for (double t : {1, 2, 3, 3, 4, 5}) addMessage(*chat_, "", t);
  addMessage(*other_, "", 10);
  EXPECT_EQ(times(s().messages().messages(chat_->id(), std::nullopt, 2)),
            (std::vector<double>{5, 4}));
  EXPECT_EQ(times(s().messages().messages(chat_->id(), dateFromSeconds(4), 2)),
            (std::vector<double>{3, 3}));
  EXPECT_EQ(times(s().messages().messages(chat_->id(), dateFromSeconds(3), 10)),
            (std::vector<double>{2, 1}));
  EXPECT_TRUE(s().messages().messages(chat_->id(), dateFromSeconds(1), 10).empty());
  EXPECT_TRUE(log_.empty());
}

// Reading a whole history page by page gives every message once, in the
// order of one fetch, also where messages of equal time straddle page ends.
TEST_F(StorageMessagesTest, PageByPageReadsEveryMessageOnceInOrder) {
  for (double t : {1, 2, 3, 3, 3, 3, 4, 5, 5}) addMessage(*chat_, "", t);
  addMessage(*other_, "", 3);
  const auto whole = s().messages().fetchMessages(chat_->id(), std::nullopt, 100);
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(whole->size(), 9u);
  for (std::int64_t size : {1, 2, 3, 4, 9, 10}) {
    SCOPED_TRACE(size);
    std::vector<MessagePtr> read;
    MessagePtr end;
    for (int guard = 0; guard < 20; ++guard) {
      auto page = s().messages().fetchMessagePage(chat_->id(), end.get(), size);
      ASSERT_TRUE(page.ok());
      if (page->empty()) break;
      EXPECT_LE(page->size(), static_cast<std::size_t>(size));
      read.insert(read.end(), page->begin(), page->end());
      end = page->back();
    }
    EXPECT_EQ(read, *whole);
  }
}

TEST_F(StorageMessagesTest, MessageCountStopsAtItsBound) {
  for (double t : {1, 2, 3}) addMessage(*chat_, "", t);
  addMessage(*other_, "", 4);
  for (auto [atMost, expected] : std::array<std::pair<std::int64_t, std::int64_t>, 5>{
           {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 3}}}) {
    SCOPED_TRACE(atMost);
    EXPECT_EQ(s().messages().messageCount(chat_->id(), atMost), expected);
  }
}

TEST_F(StorageMessagesTest, PagingFailureIsLoggedAndEmpty) {
  ASSERT_TRUE(ctx().save().ok());
  ASSERT_TRUE(ctx().database().exec("DROP TABLE \"KandroChatMessage\"").ok());
  EXPECT_TRUE(s().messages().messages(chat_->id(), std::nullopt, 50).empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      log_[0],
      std::regex(R"(\[\d\d:\d\d:\d\d\] \[WARN\] storage: a chat's messages did not load: .+)")))
      << log_[0];
}

TEST_F(StorageMessagesTest, LookUps) {
  auto text = addMessage(*chat_, "m1", 1);
  auto file = fileRow(*chat_, "f1", "/p", Kind::fileNotif);
  auto media = fileRow(*chat_, "f1", std::nullopt, Kind::media);
  media->setSealedMediaJSON("{}");
  EXPECT_EQ(s().messages().message(std::string("m1")), text);
  EXPECT_EQ(s().messages().message(std::string("")), nullptr);
  EXPECT_EQ(s().messages().message(chat_->id(), "m1"), text);
  EXPECT_EQ(s().messages().message(chat_->id(), "f1"), file);
  EXPECT_EQ(s().messages().message(other_->id(), "m1"), nullptr);
  EXPECT_EQ(s().messages().message(chat_->id(), ""), nullptr);
  EXPECT_EQ(s().messages().messages(std::set<Uuid>{text->id(), media->id()}).size(), 2u);
  EXPECT_TRUE(s().messages().messages(std::set<Uuid>{}).empty());
  EXPECT_EQ(s().files().mediaMessages(std::string("f1")), std::vector<MessagePtr>{media});
  EXPECT_EQ(s().files().fileMessages(std::string("f1")), std::vector<MessagePtr>{file});
  EXPECT_EQ(s().files().mediaMessages(chat_->id()).size(), 2u);
  EXPECT_EQ(s().files().filePath("f1"), std::optional<std::string>("/p"));
  EXPECT_EQ(s().files().sealedMediaJSON("f1"), std::optional<std::string>("{}"));
  EXPECT_FALSE(s().files().filePath(""));
  EXPECT_TRUE(s().files().fileMessages(std::string("")).empty());
}

// Each incoming message is looked up by its wire id in its chat: the look-up
// goes by the id's index, not through every row of a long chat.
TEST_F(StorageMessagesTest, ALookUpByWireIdInALongChatReadsFewRows) {
  for (int i = 0; i < 5000; ++i) addMessage(*chat_, "w" + std::to_string(i), i);
  addMessage(*other_, "w4000", 1);
  s().saveChanges();
  MessagePtr found;
  const std::int64_t steps =
      sqliteSteps(ctx().database(), [&] { found = s().messages().message(chat_->id(), "w4000"); });
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->chatId(), chat_->id());
  EXPECT_EQ(secondsSince1970(found->timestamp()), 4000);
  EXPECT_LT(steps, 2000) << "the look-up walked the chat";
  EXPECT_EQ(s().messages().message(other_->id(), "w4000")->chatId(), other_->id());
  EXPECT_EQ(s().messages().message(other_->id(), "w3"), nullptr);
}

TEST_F(StorageMessagesTest, InsertMessageMovesChatForwardOnly) {
  auto make = [&](double t) {
    return KandroChatMessage::make(Uuid::random(), chat_->id(), Kind::text, "bob", false,
                                   FState::idle, dateFromSeconds(t));
  };
  ASSERT_TRUE(s().messages().insertMessage(make(10), *chat_, true).ok());
  EXPECT_EQ(chat_->lastMessageAt(), dateFromSeconds(10));
  chat_->setTitle("stale");
  ASSERT_TRUE(s().messages().insertMessage(make(5), *chat_, false).ok());
  EXPECT_EQ(chat_->lastMessageAt(), dateFromSeconds(10));
  EXPECT_EQ(chat_->title(), "bob");
  reopen();
  EXPECT_EQ(
      s().messages().messages(s().chats().chat(std::string("bob"))->id(), std::nullopt, 10).size(),
      1u);
}

TEST_F(StorageMessagesTest, SharedFileGoesWithItsLastRow) {
  const fs::path file = downloads() / "a.bin";
  writeFile(file);
  fileRow(*chat_, "f1", file.string());
  fileRow(*chat_, "f2", file.string());
  ASSERT_TRUE(ctx().save().ok());
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "f1"));
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "f2"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(s().messages().deleteMessage(chat_->id(), "f2"));
}

TEST_F(StorageMessagesTest, ChatWideDeletionRemovesSharedFileOnce) {
  const fs::path file = downloads() / "b.bin";
  writeFile(file);
  fileRow(*chat_, "f1", file.string());
  fileRow(*chat_, "f2", file.string());
  fileRow(*chat_, "f3", (downloads() / "missing.bin").string());
  ASSERT_TRUE(s().messages().deleteMessages(chat_->id()).ok());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(s().messages().messages(chat_->id(), std::nullopt, 10).empty());
}

// What the app derives from a file (a voice note's decoded sound, kept by the
// file's id) is released with the last row of that id, whether the row is
// deleted alone or with its chat; a row of another id naming the same file
// does not hold it.
TEST_F(StorageMessagesTest, AFileIdIsReleasedWithItsLastRow) {
  std::vector<std::string> released;
  StorageOptions o;
  o.fileRoots = {downloads()};
  o.fileIdReleased = [&](const std::string& id) { released.push_back(id); };
  s().setOptions(o);
  const fs::path file = downloads() / "v.ogg";
  writeFile(file);
  fileRow(*chat_, "v1", file.string(), Kind::media);
  fileRow(*other_, "v1", file.string(), Kind::media, 2);
  fileRow(*chat_, "v2", file.string(), Kind::media, 3);
  ASSERT_TRUE(ctx().save().ok());
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "v2"));
  EXPECT_EQ(released, std::vector<std::string>{"v2"});
  ASSERT_TRUE(s().messages().deleteMessages(chat_->id()).ok());
  EXPECT_EQ(released, std::vector<std::string>{"v2"});
  ASSERT_TRUE(s().messages().deleteMessages(other_->id()).ok());
  EXPECT_EQ(released, (std::vector<std::string>{"v2", "v1"}));
  EXPECT_FALSE(fs::exists(file));
}

// Two texts naming one file (the old and the new container path) still count
// as two references.
TEST_F(StorageMessagesTest, ReferencesAreComparedByResolvedPath) {
  const fs::path file = downloads() / "c.bin";
  writeFile(file);
  fileRow(*chat_, "f1", file.string());
  fileRow(*chat_, "f2", (downloads() / "sub" / ".." / "c.bin").string());
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "f1"));
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "f2"));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StorageMessagesTest, StoredPathOutsideFileRootsIsNeverRemoved) {
  const fs::path outside = dir_.path() / "outside" / "keep.txt";
  writeFile(outside);
  fileRow(*chat_, "f1", outside.string());
  fileRow(*chat_, "f2", (downloads() / ".." / "outside" / "keep.txt").string());
  ASSERT_TRUE(s().messages().deleteMessages(chat_->id()).ok());
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(StorageMessagesTest, MovedMediaFileIsFoundInTheMediaFolder) {
  StorageOptions o;
  o.mediaFolder = dir_.path() / "Media";
  o.fileRoots = {o.mediaFolder};
  s().setOptions(o);
  const fs::path now = o.mediaFolder / "x" / "d.jpg";
  writeFile(now);
  const std::string oldPath = "/old/container/Media/x/d.jpg";
  EXPECT_EQ(s().files().resolveMediaPath(oldPath), now);
  EXPECT_FALSE(s().files().resolveMediaPath(std::string("/old/elsewhere/d.jpg")));
  fileRow(*chat_, "f1", oldPath);
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "f1"));
  EXPECT_FALSE(fs::exists(now));
}

TEST_F(StorageMessagesTest, DeleteKeepsReceiptsAndRemoveKeepsEverything) {
  const fs::path file = downloads() / "e.bin";
  writeFile(file);
  addMessage(*chat_, "m1", 1)->setFilePath(file.string());
  addMessage(*chat_, "m2", 2)->setFilePath(file.string());
  for (const char* kind : {"receipt", "reaction", "edit", "delete"}) {
    s().events().insertEventIfNew(
        makeEvent("bob", std::string("m1-") + kind, "m1", "bob", kind, "x", 1));
    s().events().insertEventIfNew(
        makeEvent("bob", std::string("m2-") + kind, "m2", "bob", kind, "x", 1));
  }
  s().messages().removeMessage(chat_->id(), "m2");
  EXPECT_EQ(s().events().events(TargetMessageId{"m2"}).size(), 4u);
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(s().messages().deleteMessage(chat_->id(), "m1"));
  auto left = s().events().events(TargetMessageId{"m1"});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->kind(), "receipt");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StorageMessagesTest, DeleteUpToDateIncludesTheDate) {
  for (double t : {1, 2, 3}) addMessage(*chat_, "m" + std::to_string(int(t)), t);
  for (double t : {1, 2, 3}) {
    s().events().insertEventIfNew(
        makeEvent("bob", "e" + std::to_string(int(t)), "m", "bob", "reaction", std::nullopt, t));
  }
  ASSERT_TRUE(s().messages().deleteMessages(chat_->id(), dateFromSeconds(2)).ok());
  EXPECT_EQ(times(s().messages().messages(chat_->id(), std::nullopt, 10)),
            (std::vector<double>{3}));
  EXPECT_EQ(s().events().events(std::string("bob")).size(), 1u);
}

TEST_F(StorageMessagesTest, DeleteWithoutChatRowKeepsEvents) {
  addMessage(*chat_, "m1", 1);
  s().events().insertEventIfNew(makeEvent("bob", "e1", "m1", "bob", "reaction", std::nullopt, 1));
  ctx().remove(chat_);
  ASSERT_TRUE(s().messages().deleteMessages(chat_->id()).ok());
  EXPECT_TRUE(s().messages().messages(chat_->id(), std::nullopt, 10).empty());
  EXPECT_EQ(s().events().events(std::string("bob")).size(), 1u);
}

TEST_F(StorageMessagesTest, FileStateOperations) {
  auto a = fileRow(*chat_, "f", std::nullopt, Kind::fileNotif);
  auto b = fileRow(*other_, "f", std::nullopt, Kind::fileNotif);
  a->setFileState(FState::idle);
  b->setFileState(FState::idle);
  auto changed = s().files().setFileState("f", FState::downloading);
  ASSERT_TRUE(changed);
  // Every row of the file changes; the chat named is one of theirs.
  EXPECT_EQ(a->fileState(), FState::downloading);
  EXPECT_EQ(b->fileState(), FState::downloading);
  EXPECT_TRUE(*changed == chat_->id() || *changed == other_->id());
  EXPECT_FALSE(s().files().setFileState("nope", FState::done));

  s().files().setFileDownloaded("f", "/d/f");
  for (const auto& m : {a, b}) {
    EXPECT_EQ(m->fileState(), FState::done);
    EXPECT_EQ(m->filePath(), std::optional<std::string>("/d/f"));
  }

  s().files().setMessageId("f", "f");
  s().files().setMessageId("f", "");
  EXPECT_FALSE(a->messageId() || b->messageId());
  s().files().setMessageId("f", "w1");
  s().files().setMessageId("f", "w2");
  const MessagePtr& first = a->messageId() ? a : b;
  EXPECT_EQ(first->messageId(), std::optional<std::string>("w1"));
  reopen();
  EXPECT_EQ(s().files().fileMessages(std::string("f")).size(), 2u);
  EXPECT_EQ(s().files().filePath("f"), std::optional<std::string>("/d/f"));
}

TEST(StorageUnconfigured, FileOperationsReturnQuietly) {
  StorageService unconfigured;
  EXPECT_FALSE(unconfigured.files().setFileState("f", KandroChatMessage::FileState::done));
  unconfigured.files().setFileDownloaded("f", "/p");
  unconfigured.files().setMessageId("f", "m");
}

TEST(StorageUnconfiguredDeathTest, ContextAccessStopsTheProcess) {
  StorageService unconfigured;
  EXPECT_DEATH(unconfigured.chats().chat(std::string("x")),
               "StorageService.context accessed before configure\\(\\) was called");
}

}  // namespace
}  // namespace kandro::store
