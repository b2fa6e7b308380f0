// Editing a sent message: the record the sheet opens for, the messages that
// may not be edited, and where a saved edit goes, through the real view
// model, store and recording client.
#include "app/chat/detail/message_edit.h"

#include <array>

#include "app/chat/chat_test_support.h"
#include "app/store/post_attachment.h"

namespace kandro::chat::testing {
namespace {

using media::PostDraftFile;
using store::KandroChatMessage;
using MessageKind = KandroChatMessage::MessageKind;
using text::RichTextValue;

class MessageEditTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    connectAs(*vm_, "amy");
    direct_ = storage_.chats().ensureChat("bob");
    channel_ = storage_.chats().ensureRoomChat("g-news", store::ChatKind::channel);
    storage_.saveChanges();
  }

  store::MessagePtr add(const store::ChatPtr& chat, MessageKind kind, bool outgoing,
                        std::optional<std::string> wireId, double ageSeconds = 10) {
    auto row = KandroChatMessage::make(
        store::Uuid::random(), chat->id(), kind, outgoing ? "amy" : "bob", outgoing,
        KandroChatMessage::FileState::idle,
        store::dateFromSeconds(store::secondsSince1970(store::now()) - ageSeconds));
    row->setBody(std::string("hello"));
    row->setMessageId(std::move(wireId));
    (void)storage_.messages().insertMessage(row, *chat, true);
    return row;
  }

  // A post of the channel with a photo attachment per file id.
  store::MessagePtr post(const std::vector<std::string>& fileIds) {
    auto row = add(channel_, MessageKind::post, false, "p1");
    for (std::size_t i = 0; i < fileIds.size(); ++i) {
      auto a = store::PostAttachment::make(row->id(), "g-news", fileIds[i],
                                           static_cast<std::int64_t>(i), "photo");
      a->setThumb(store::Bytes{1, 2, 3});
      context_->insert(a);
    }
    storage_.saveChanges();
    return row;
  }

  std::vector<std::string> editCalls(std::size_t n) {
    EXPECT_TRUE(waitUntil([&] { return calls().size() >= n; }));
    drainEvents();
    return calls();
  }
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const auto& c : lastClient().calls()) {
      if (c.find("dit|") != std::string::npos) out.push_back(c);
    }
    return out;
  }

  store::ChatPtr direct_;
  store::ChatPtr channel_;
};

TEST_F(MessageEditTest, TheSheetOpensWithTheStoredTextAndWhatKindOfEditItIs) {
  auto formatted = add(direct_, MessageKind::text, true, "w1");
  formatted->setEntitiesJSON(std::string(R"([{"type":"bold","offset":0,"length":5}])"));
  auto broken = add(direct_, MessageKind::text, true, "w2");
  broken->setEntitiesJSON(std::string("[{"));
  auto bare = add(direct_, MessageKind::text, true, "w3");
  bare->setBody(std::nullopt);
  auto photo = add(direct_, MessageKind::media, true, "w4");
  photo->setMediaType(std::string("photo"));
  storage_.saveChanges();

  struct Case {
    const char* name;
    store::MessagePtr message;
    QString text;
    std::size_t entities;
    bool captionOf;
  };
  const std::array<Case, 4> cases{{
      {"formatted text", formatted, "hello", 1, false},
      {"entities that do not decode", broken, "hello", 0, false},
      {"no body", bare, "", 0, false},
      {"photo caption", photo, "hello", 0, true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = editingMessageFor(storage_, *direct_, c.message->id(), false);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->id, c.message->id());
    EXPECT_EQ(got->value.text, c.text);
    EXPECT_EQ(got->value.entities.size(), c.entities);
    EXPECT_EQ(got->captionOf, c.captionOf);
    EXPECT_FALSE(got->files.has_value());
  }
}

TEST_F(MessageEditTest, MessagesThatMayNotBeEditedOpenNothing) {
  auto forwarded = add(direct_, MessageKind::text, true, "w5");
  forwarded->setForwardedOriginalMessageId(std::string("orig"));
  storage_.saveChanges();
  struct Case {
    const char* name;
    store::Uuid id;
  };
  const std::array<Case, 5> cases{{
      {"the peer's message", add(direct_, MessageKind::text, false, "w1")->id()},
      {"a day old", add(direct_, MessageKind::text, true, "w2", 86400)->id()},
      {"no wire id", add(direct_, MessageKind::text, true, std::nullopt)->id()},
      {"forwarded", forwarded->id()},
      {"gone", store::Uuid::random()},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(editingMessageFor(storage_, *direct_, c.id, false).has_value());
  }
}

TEST_F(MessageEditTest, AChannelPostOpensWithItsAttachmentsAsKeptFiles) {
  auto row = post({"f0", "f1"});
  EXPECT_FALSE(editingMessageFor(storage_, *channel_, row->id(), false).has_value())
      << "only who manages the channel edits its posts";
  auto got = editingMessageFor(storage_, *channel_, row->id(), true);
  ASSERT_TRUE(got.has_value());
  ASSERT_TRUE(got->files.has_value());
  ASSERT_EQ(got->files->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const PostDraftFile& f = got->files->at(i);
    EXPECT_EQ(f.kept, QString("f%1").arg(i));
    EXPECT_FALSE(f.isVideo);
    EXPECT_FALSE(f.original.has_value());
    EXPECT_EQ(f.thumb, QByteArray("\x01\x02\x03"));
    EXPECT_TRUE(f.url.endsWith(QString("/photo/f%1").arg(i))) << f.url.toStdString();
  }
  EXPECT_NE(got->files->at(0).id, got->files->at(1).id);
  EXPECT_FALSE(got->captionOf);
}

TEST_F(MessageEditTest, SavingAPostWithItsFilesUnchangedIsATextEditOtherwiseAPostEdit) {
  auto row = post({"f0", "f1"});
  auto editing = editingMessageFor(storage_, *channel_, row->id(), true);
  ASSERT_TRUE(editing && editing->files);

  saveEdit(*vm_, storage_, *channel_, row->id(), {"new words", {}}, editing->files, true);
  auto sent = editCalls(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "formattedEdit|g-news|p1|new words|");

  std::vector<PostDraftFile> one{editing->files->at(1)};
  saveEdit(*vm_, storage_, *channel_, row->id(), {"new words", {}}, one, true);
  sent = editCalls(2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].rfind("postEdit|g-news|p1|new words|", 0), 0u) << sent[1];
  EXPECT_NE(sent[1].find("\"f1\""), std::string::npos);
  EXPECT_EQ(sent[1].find("\"f0\""), std::string::npos);
}

TEST_F(MessageEditTest, ASavedTextEditIsStoredAsTheMessagesNewText) {
  auto row = add(direct_, MessageKind::text, true, "w1");
  storage_.saveChanges();
  saveEdit(*vm_, storage_, *direct_, row->id(), {"  hello world \n", {{"bold", 2, 5, {}}}},
           std::nullopt, false);
  auto sent = editCalls(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"(formattedEdit|bob|w1|hello world|[{"length":5,"offset":0,"type":"bold"}])");
  ASSERT_TRUE(waitUntil([&] {
    auto stored = storage_.messages().message(direct_->id(), "w1");
    return stored && stored->body() == std::optional<std::string>("hello world");
  }));

  // A message deleted meanwhile is left alone.
  saveEdit(*vm_, storage_, *direct_, store::Uuid::random(), {"x", {}}, std::nullopt, false);
  drainEvents();
  EXPECT_EQ(calls().size(), 1u);
}

TEST(DraftFileVariantTest, AFileComesBackAsItWent) {
  PostDraftFile f;
  f.id = QUuid::createUuid();
  f.url = "/tmp/x.png";
  f.isVideo = true;
  f.kept = QString("k1");
  f.original = QString("/tmp/o.png");
  f.thumb = QByteArray("\x00\x01", 2);
  EXPECT_EQ(draftFileFromVariant(draftFileToVariant(f)), f);
  PostDraftFile plain;
  plain.id = QUuid::createUuid();
  plain.url = "/tmp/y.mov";
  EXPECT_EQ(draftFileFromVariant(draftFileToVariant(plain)), plain);
  // The send flags survive the trip, or a GIF or sticker would go out as a
  // plain picture.
  for (bool PostDraftFile::*flag :
       {&PostDraftFile::spoiler, &PostDraftFile::asGIF, &PostDraftFile::sticker}) {
    PostDraftFile flagged = plain;
    flagged.*flag = true;
    EXPECT_EQ(draftFileFromVariant(draftFileToVariant(flagged)), flagged);
  }
  EXPECT_FALSE(draftFileFromVariant({{"url", "/tmp/y"}}).has_value());
  EXPECT_FALSE(draftFileFromVariant({{"id", QUuid::createUuid().toString()}}).has_value());
}

}  // namespace
}  // namespace kandro::chat::testing
