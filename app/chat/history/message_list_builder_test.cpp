// The direct-chat path of the message list builder, over a real store.
#include "app/chat/history/message_list_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "app/chat/history/builder_test_support.h"

namespace kandro::chat {
namespace {

using namespace testing;
using store::DeliveryMark;

struct MarkCase {
  const char* name;
  // Adds the message under test (returned) and whatever events it needs.
  std::function<store::MessagePtr(BuilderTest&)> setup;
  bool readReceipts;
  std::optional<DeliveryMark> expected;
};

class DirectRowsTest : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    useDirectChat();
  }
};

TEST_F(DirectRowsTest, DeliveryMarksFollowReceiptsAndKinds) {
  auto out = [](BuilderTest& t, MK kind, const char* wire) { return t.add(kind, 10, true, wire); };
  auto voice = [&](BuilderTest& t) {
    auto m = out(t, MK::media, "v1");
    m->setMediaType("voice");
    return m;
  };
  const std::array<MarkCase, 16> cases{{
      {"outgoing text without receipts is sent",
       [&](BuilderTest& t) { return out(t, MK::text, "w"); }, true, DeliveryMark::sent},
      {"pending outgoing text",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         m->setPendingSince(m->timestamp());
         return m;
       },
       true, DeliveryMark::pending},
      {"delivered watermark at the message",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         t.receipt(t.peer(), "delivered", "w", 10);
         return m;
       },
       true, DeliveryMark::delivered},
      {"read watermark after the message",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         t.receipt(t.peer(), "read", "later", 20);
         return m;
       },
       true, DeliveryMark::read},
      {"read receipts off stop at delivered",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         t.receipt(t.peer(), "read", "later", 20);
         return m;
       },
       false, DeliveryMark::delivered},
      {"watermark before the message does not reach it",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         t.receipt(t.peer(), "read", "earlier", 5);
         return m;
       },
       true, DeliveryMark::sent},
      {"receipts of someone else count for nothing",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         t.receipt("carol", "read", "w", 10);
         return m;
       },
       true, DeliveryMark::sent},
      {"send failure wins over read",
       [&](BuilderTest& t) {
         auto m = out(t, MK::text, "w");
         m->setSendFailure("too large");
         t.receipt(t.peer(), "read", "w", 10);
         return m;
       },
       true, DeliveryMark::notSent},
      {"uploading file shows no mark", [&](BuilderTest& t) { return out(t, MK::fileNotif, ""); },
       true, std::nullopt},
      {"uploading file reached by the watermark",
       [&](BuilderTest& t) {
         auto m = out(t, MK::fileNotif, "");
         t.receipt(t.peer(), "delivered", "x", 10);
         return m;
       },
       true, DeliveryMark::delivered},
      {"completed outgoing file is sent",
       [&](BuilderTest& t) {
         auto m = out(t, MK::fileNotif, "");
         m->setFileState(FS::done);
         return m;
       },
       true, DeliveryMark::sent},
      {"file ready never carries a mark",
       [&](BuilderTest& t) {
         auto m = out(t, MK::fileReady, "w");
         t.receipt(t.peer(), "read", "w", 10);
         return m;
       },
       true, std::nullopt},
      {"voice note read but not played is delivered",
       [&](BuilderTest& t) {
         auto m = voice(t);
         t.receipt(t.peer(), "read", "v1", 10);
         return m;
       },
       true, DeliveryMark::delivered},
      {"voice note played is read",
       [&](BuilderTest& t) {
         auto m = voice(t);
         t.receipt(t.peer(), "delivered", "v1", 10);
         t.receipt(t.peer(), "played", "v1", 10, 1001);
         return m;
       },
       true, DeliveryMark::read},
      {"voice note played with read receipts off",
       [&](BuilderTest& t) {
         auto m = voice(t);
         t.receipt(t.peer(), "read", "v1", 10);
         t.receipt(t.peer(), "played", "v1", 10, 1001);
         return m;
       },
       false, DeliveryMark::delivered},
      {"incoming text has no mark",
       [&](BuilderTest& t) {
         auto m = t.add(MK::text, 10, false, "w");
         t.receipt(t.peer(), "read", "w", 10);
         return m;
       },
       true, std::nullopt},
  }};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useDirectChat("peer-" + std::to_string(++n));
    readReceipts_ = c.readReceipts;
    auto m = c.setup(*this);
    auto built = rows();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].id, m->id());
    EXPECT_EQ(built[0].deliveryMark, c.expected);
  }
}

TEST_F(DirectRowsTest, NewestWindowOldestFirstWithLiveRows) {
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < 5; ++i)
    stored.push_back(add(MK::text, i * 10, i % 2 == 0, "w" + std::to_string(i)));
  auto file = add(MK::fileNotif, 25, true);
  file->setFileId("f-in-window");
  auto old = add(MK::fileNotif, -100, true);
  old->setFileId("f-outside");
  // Same date as the stored message at 40: the stored row comes first.
  liveRows_ = {liveFile("f-in-window", 26), liveFile("f-outside", 40), liveFile("f-new", 5)};

  auto built = rows(4);  // messages at 20, 25, 30, 40
  std::vector<store::Uuid> expected{stored[2]->id(), file->id(), stored[3]->id(), stored[4]->id(),
                                    liveRows_[1].id};
  // The live row at 5 sorts before everything in the window.
  expected.insert(expected.begin(), liveRows_[2].id);
  EXPECT_EQ(ids(built), expected);
}

// A history longer than one page of event look-ups: every row is built once
// in order (also across messages of equal time at the page ends), and each
// row gets its own reactions, played marks and receipt marks.
TEST_F(DirectRowsTest, LongHistoryIsBuiltPageByPage) {
  constexpr int kCount = 450;
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < kCount; ++i) {
    double at = i;
    if (i >= 245 && i < 255) at = 245;  // straddles the end of the newest page
    if (i >= 45 && i < 55) at = 45;     // and of the next one
    stored.push_back(add(MK::text, at, i % 2 == 0, "w" + std::to_string(i)));
  }
  event("reaction", "w5", "bob", {}, 2000, "👍");
  stored[100]->setKind(MK::media);
  stored[100]->setMediaType("voice");
  receipt("bob", "played", "w100", 100);
  stored[251]->setKind(MK::media);
  stored[251]->setMediaType("voice");
  stored[251]->setFileId("f251");
  event("heard", "f251", kSelf, {}, 2001);
  receipt("bob", "read", "w300", 300);

  const auto built = rows(kCount);
  std::vector<store::Uuid> expected;
  for (const auto& m : stored) expected.push_back(m->id());
  ASSERT_EQ(ids(built), expected);

  ASSERT_EQ(built[5].reactions.size(), 1u);
  EXPECT_EQ(built[5].reactions[0].count, 1);
  EXPECT_TRUE(built[6].reactions.empty());
  EXPECT_EQ(built[100].deliveryMark, DeliveryMark::read);  // played by the peer
  EXPECT_EQ(built[298].deliveryMark, DeliveryMark::read);
  EXPECT_EQ(built[302].deliveryMark, DeliveryMark::sent);
  const auto* note = std::get_if<UIChatMessage::Media>(&built[251].kind);
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->info.unheard);
}

// An older page built on its own, put in front of the window, gives the rows
// of the larger window: marks, reactions and played marks included, across
// messages of equal time at the page's edge.
TEST_F(DirectRowsTest, OlderRowsContinueTheWindow) {
  std::vector<store::MessagePtr> stored;
  for (int i = 0; i < 320; ++i) {
    const double at = i >= 215 && i < 225 ? 215 : i;  // equal times around the window's top
    stored.push_back(add(MK::text, at, i % 2 == 0, "w" + std::to_string(i)));
  }
  event("reaction", "w30", "bob", {}, 2000, "👍");
  event("reaction", "w218", kSelf, {}, 2001, "🎉");
  stored[40]->setKind(MK::media);
  stored[40]->setMediaType("voice");
  receipt("bob", "played", "w40", 40);
  receipt("bob", "read", "w150", 150);

  const auto window = rows(100);
  ASSERT_EQ(window.size(), 100u);
  const auto older = builder().olderRows(window.front(), 200);
  ASSERT_TRUE(older.has_value());
  std::vector<UIChatMessage> joined = *older;
  joined.insert(joined.end(), window.begin(), window.end());
  const auto wide = rows(300);
  EXPECT_EQ(ids(joined), ids(wide));
  EXPECT_TRUE(joined == wide);
  // Past the oldest message: the rest, then nothing.
  const auto rest = builder().olderRows(wide.front(), 100);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->size(), 20u);
  EXPECT_TRUE(builder().olderRows(rows(400).front(), 100)->empty());

  // Where the rows cannot continue by time: no value.
  UIChatMessage unknown = window.front();
  unknown.id = store::Uuid::random();
  EXPECT_FALSE(builder().olderRows(unknown, 100).has_value());
  liveRows_.push_back(liveFile("f-live", 500));
  EXPECT_FALSE(builder().olderRows(window.front(), 100).has_value());
  liveRows_.clear();
  useRoom("room-1", store::ChatKind::group);
  add(MK::text, 1, false, "r1", "carol");
  EXPECT_FALSE(builder().olderRows(rows().front(), 100).has_value());
}

TEST_F(DirectRowsTest, EmptyChatGivesItsLiveRowsByDate) {
  liveRows_ = {liveFile("b", 20), liveFile("a", 10), liveFile("c", 20)};
  auto built = rows();
  EXPECT_EQ(ids(built),
            (std::vector<store::Uuid>{liveRows_[1].id, liveRows_[0].id, liveRows_[2].id}));
}

TEST_F(DirectRowsTest, TextRowFields) {
  auto m = add(MK::text, 10, true, "w1");
  m->setBody("hello");
  m->setEditedAt(m->timestamp());
  m->setForwardedOriginalMessageId("orig");
  m->setForwardedOriginalSenderId("carol");
  m->setForwardedBatchId("batch");
  m->setQuotedJSON(R"([{"message_id":"q","sender_id":"bob","text":"hi","ts":5}])");
  m->setEntitiesJSON(R"([{"type":"bold","offset":0,"length":5}])");
  m->setActionsJSON(R"({"of":"card","items":[{"id":"a","title":"Yes"}]})");
  event("reaction", "w1", "bob", std::nullopt, 1, "👍");
  event("reaction", "w1", kSelf, std::nullopt, 2, "👍");
  event("reaction", "w1", "bob", std::nullopt, 3, "😀");
  event("reaction", "w1", "bob", std::nullopt, 4, "😀", /*remove=*/true);
  auto bad = add(MK::text, 20, false, "w2");
  bad->setQuotedJSON("[{");
  bad->setEntitiesJSON("{}");
  bad->setActionsJSON("not json");

  auto built = rows();
  const auto& r = rowOf(built, m);
  EXPECT_EQ(std::get<UIChatMessage::Text>(r.kind), (UIChatMessage::Text{kSelf, "hello"}));
  EXPECT_TRUE(r.isEdited);
  EXPECT_FALSE(r.canEdit);  // a forward is never editable
  EXPECT_EQ(r.wireId, "w1");
  EXPECT_EQ(r.forwardedFrom, "carol");
  EXPECT_EQ(r.forwardBatchId, "batch");
  ASSERT_TRUE(r.quote);
  EXPECT_EQ(r.quote->at(0).text, "hi");
  EXPECT_EQ(r.quote->at(0).ts, 5);
  ASSERT_TRUE(r.entities);
  EXPECT_EQ(r.entities->at(0).type, "bold");
  ASSERT_TRUE(r.actions);
  EXPECT_EQ(r.actions->items.at(0).title, "Yes");
  EXPECT_EQ(r.reactions, (std::vector<store::ReactionSummary>{{"👍", 2, true}}));
  EXPECT_FALSE(r.senderName);

  const auto& b = rowOf(built, bad);
  EXPECT_EQ(std::get<UIChatMessage::Text>(b.kind).body, "");
  EXPECT_FALSE(b.quote);
  EXPECT_FALSE(b.entities);
  EXPECT_FALSE(b.actions);
  EXPECT_FALSE(b.canEdit);  // incoming
}

TEST_F(DirectRowsTest, FileAndMediaRowFields) {
  auto notice = add(MK::fileNotif, 1, false);
  auto ready = add(MK::fileReady, 2, false);
  auto voiceIn = add(MK::media, 3, false, "v-in");
  voiceIn->setMediaType("voice");
  voiceIn->setFileId("f-voice");
  auto heard = add(MK::media, 4, false, "v-heard");
  heard->setMediaType("voice");
  heard->setFileId("f-heard");
  receipt(kSelf, "played", "f-heard", 4);
  // The app marks a note it played under the note's wire id.
  auto heardByWire = add(MK::media, 4.5, false, "v-wire");
  heardByWire->setMediaType("video_note");
  heardByWire->setFileId("f-wire");
  event("heard", "v-wire", kSelf, std::nullopt, 5);
  auto photoOut = add(MK::media, 5, true, "p-out");
  photoOut->setBody("caption");
  photoOut->setMediaExpiresAt(store::dateFromSeconds(kBase + 60));
  store::testing::writeFile(dir_.path() / "Media" / "p.jpg");
  photoOut->setFilePath("/elsewhere/Media/p.jpg");

  auto built = rows();
  EXPECT_EQ(std::get<UIChatMessage::FileNotif>(rowOf(built, notice).kind),
            (UIChatMessage::FileNotif{"", "file", 0, "bob", store::FileState::idle, std::nullopt}));
  EXPECT_EQ(std::get<UIChatMessage::FileReady>(rowOf(built, ready).kind),
            (UIChatMessage::FileReady{"file", ""}));
  EXPECT_TRUE(std::get<UIChatMessage::Media>(rowOf(built, voiceIn).kind).info.unheard);
  EXPECT_FALSE(std::get<UIChatMessage::Media>(rowOf(built, heard).kind).info.unheard);
  EXPECT_FALSE(std::get<UIChatMessage::Media>(rowOf(built, heardByWire).kind).info.unheard);

  const auto& p = rowOf(built, photoOut);
  const auto& info = std::get<UIChatMessage::Media>(p.kind).info;
  EXPECT_EQ(info.type, "photo");
  EXPECT_TRUE(info.expired);
  EXPECT_TRUE(info.isOutgoing);
  EXPECT_TRUE(info.uploadFailed);  // idle while the file is on disk
  EXPECT_EQ(info.localPath, (dir_.path() / "Media" / "p.jpg").string());
  EXPECT_EQ(p.caption, "caption");
  EXPECT_EQ(p.wireId, "p-out");
}

TEST_F(DirectRowsTest, MediaRowsListFilesAndMediaOnly) {
  add(MK::text, 1, false, "t");
  auto file = add(MK::fileNotif, 2, true);
  file->setFileId("f1");
  file->setFileState(FS::done);
  auto photo = add(MK::media, 3, false, "p");
  photo->setMediaType("photo");
  photo->setFileId("f2");
  event("reaction", "p", "bob", std::nullopt, 1, "👍");

  auto media = builder().mediaRows();
  EXPECT_EQ(ids(media), (std::vector<store::Uuid>{file->id(), photo->id()}));
  for (const auto& r : media) {
    EXPECT_FALSE(r.deliveryMark);
    EXPECT_TRUE(r.reactions.empty());
  }
}

}  // namespace
}  // namespace kandro::chat
