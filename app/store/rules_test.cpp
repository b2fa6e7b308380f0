// The rule functions of the models: send rule, display name, call status,
// edit rule, row order and media records.
#include <gtest/gtest.h>

#include <array>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/post_attachment.h"
#include "app/store/store_test_support.h"
#include "app/store/ui_chat_message.h"

namespace kandro::store {
namespace {

using Kind = KandroChatMessage::MessageKind;
using Opt = std::optional<std::string>;

TEST(ChatRules, CanSend) {
  struct Case {
    const char* name;
    const char* kindRaw;
    Opt role;
    Opt state;
    bool canSend;
  };
  const std::array<Case, 13> cases{{
      {"direct", "direct", {}, {}, true},
      {"capital G group reads as direct", "Group", {}, "left", true},
      {"empty kind reads as direct", "", {}, {}, true},
      {"unknown kind reads as direct", "room", {}, {}, true},
      {"active group", "group", {}, {}, true},
      {"left group", "group", "owner", "left", false},
      {"deleted group", "group", {}, "deleted", false},
      {"sealed group", "group", {}, "sealed", false},
      {"channel member", "channel", "member", {}, false},
      {"channel without role", "channel", {}, {}, false},
      {"channel owner", "channel", "owner", {}, true},
      {"channel admin", "channel", "admin", {}, true},
      {"channel Admin is not admin", "channel", "Admin", {}, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = Chat::make(Uuid::random(), "p", std::nullopt, "t", std::nullopt, now(), 0, false);
    chat->setKindRaw(c.kindRaw);
    chat->setGroupRole(c.role);
    chat->setGroupState(c.state);
    EXPECT_EQ(chat->canSend(), c.canSend);
  }
}

TEST(ContactRules, DisplayName) {
  struct Case {
    const char* name;
    Opt given, family, middle, org, job;
    Opt expected;
  };
  const std::array<Case, 7> cases{{
      {"given and organisation", "Ann", {}, {}, "ACME", "", "Ann ACME"},
      {"parts kept untrimmed", "  Ann ", "Lee", {}, {}, {}, "  Ann  Lee"},
      {"all blank gives none, middle name unused", " \t", "", "Mid", {}, "\t", {}},
      {"all absent", {}, {}, {}, {}, {}, {}},
      {"line break is not blank", "\n", {}, {}, {}, {}, "\n"},
      {"no-break and ideographic spaces are blank", "\u00a0\u3000", "Lee", {}, {}, {}, "Lee"},
      {"all four parts", "A", "B", {}, "C", "D", "A B C D"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto contact = Contact::make(Uuid::random(), "k", c.given, c.family, c.middle, c.org, c.job, {},
                                 {}, {}, {}, {}, now());
    EXPECT_EQ(contact->displayName(), c.expected);
  }
}

TEST(CallRules, Status) {
  const std::array<std::pair<const char*, CallHistoryStatus>, 8> cases{{
      {"completed", CallHistoryStatus::completed},
      {"missed", CallHistoryStatus::missed},
      {"declined", CallHistoryStatus::declined},
      {"cancelled", CallHistoryStatus::cancelled},
      {"noAnswer", CallHistoryStatus::noAnswer},
      {"Missed", CallHistoryStatus::completed},
      {"", CallHistoryStatus::completed},
      {"busy", CallHistoryStatus::completed},
  }};
  for (const auto& [raw, status] : cases) {
    SCOPED_TRACE(raw);
    auto e = CallHistoryEntry::make(Uuid::random(), "p", "audio", false, now(), 0, raw, true);
    EXPECT_EQ(e->status(), status);
  }
}

TEST(MessageRules, CanEdit) {
  const Date t0 = dateFromSeconds(1'700'000'000);
  struct Case {
    const char* name;
    Kind kind;
    Opt mediaType;
    bool outgoing;
    Opt forwarded;
    Opt messageId;
    bool manages;
    double ageSeconds;
    bool expected;
  };
  const std::array<Case, 20> cases{{
      {"own text at 86399 s", Kind::text, {}, true, {}, "m", false, 86399, true},
      {"own text at 86400 s", Kind::text, {}, true, {}, "m", false, 86400, false},
      {"own text in the future", Kind::text, {}, true, {}, "m", false, -500, true},
      {"own photo", Kind::media, "photo", true, {}, "m", false, 10, true},
      {"own video", Kind::media, "video", true, {}, "m", false, 10, true},
      {"own voice", Kind::media, "voice", true, {}, "m", false, 10, false},
      {"own video note", Kind::media, "video_note", true, {}, "m", false, 10, false},
      {"own gif", Kind::media, "gif", true, {}, "m", false, 10, false},
      {"own sticker", Kind::media, "sticker", true, {}, "m", false, 10, false},
      {"own media without type", Kind::media, {}, true, {}, "m", false, 10, false},
      {"post by manager, old, other author", Kind::post, {}, false, {}, "m", true, 1e7, true},
      {"post without manager flag", Kind::post, {}, true, {}, "m", false, 10, false},
      {"forwarded post by manager", Kind::post, {}, false, "o", "m", true, 10, false},
      {"post by manager without id", Kind::post, {}, false, {}, {}, true, 10, false},
      {"forwarded own text", Kind::text, {}, true, "o", "m", false, 10, false},
      {"own text waiting for id", Kind::text, {}, true, {}, {}, false, 10, false},
      {"incoming text", Kind::text, {}, false, {}, "m", false, 10, false},
      {"manager edits member text", Kind::text, {}, false, {}, "m", true, 1e7, true},
      {"manager and forwarded member text", Kind::text, {}, false, "o", "m", true, 10, false},
      {"file notice by manager", Kind::fileNotif, {}, true, {}, "m", true, 10, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = KandroChatMessage::make(Uuid::random(), Uuid::random(), c.kind, "me", c.outgoing,
                                     KandroChatMessage::FileState::idle, t0);
    m->setMediaType(c.mediaType);
    m->setForwardedOriginalMessageId(c.forwarded);
    m->setMessageId(c.messageId);
    EXPECT_EQ(m->canEdit(c.manages, t0 + Seconds(c.ageSeconds)), c.expected);
  }
}

TEST(MessageRules, RawValuesWithoutCase) {
  EXPECT_EQ(KandroChatMessage::messageKindFromRaw("fileNotif"), Kind::fileNotif);
  EXPECT_FALSE(KandroChatMessage::messageKindFromRaw("Text"));
  EXPECT_FALSE(KandroChatMessage::fileStateFromRaw("Done"));
  EXPECT_EQ(fileStateFromRaw("uploaded"), FileState::uploaded);
  EXPECT_FALSE(fileStateFromRaw(""));
  EXPECT_EQ(chatKindFromRaw("channel"), ChatKind::channel);
  EXPECT_FALSE(chatKindFromRaw("Channel"));
}

UIChatMessage::MediaInfo mediaInfo(const std::string& fileId, const std::string& type) {
  UIChatMessage::MediaInfo m;
  m.fileId = fileId;
  m.sender = "s";
  m.type = type;
  return m;
}

UIChatMessage row(const std::string& text, double seconds) {
  UIChatMessage r;
  r.id = Uuid::random();
  r.kind = UIChatMessage::Text{"a", text};
  r.date = dateFromSeconds(seconds);
  return r;
}

TEST(RowRules, SortedByDateIsStable) {
  EXPECT_TRUE(sortedByDate({}).empty());
  std::vector<UIChatMessage> rows{row("c", 3),  row("a1", 1), row("b1", 2),
                                  row("a2", 1), row("b2", 2), row("a3", 1)};
  std::vector<std::string> order;
  for (const auto& r : sortedByDate(rows))
    order.push_back(std::get<UIChatMessage::Text>(r.kind).body);
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "c"}));
}

TEST(RowRules, EqualityComparesEveryField) {
  UIChatMessage base = row("x", 1);
  UIChatMessage::MediaInfo media = mediaInfo("f", "voice");
  base.attachments = {media};
  base.reactions = {{"👍", 1, false}};
  struct Case {
    const char* name;
    void (*change)(UIChatMessage&);
  };
  const std::array<Case, 4> cases{{
      {"time text", [](UIChatMessage& r) { r.ts = "12:00"; }},
      {"reaction count", [](UIChatMessage& r) { r.reactions[0].count = 2; }},
      {"unheard flag", [](UIChatMessage& r) { r.attachments[0].unheard = true; }},
      {"kind content", [](UIChatMessage& r) { r.kind = UIChatMessage::System{"x"}; }},
  }};
  EXPECT_EQ(base, base);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIChatMessage changed = base;
    c.change(changed);
    EXPECT_NE(changed, base);
  }
}

TEST(RowRules, PostMediaPlayed) {
  struct Case {
    const char* type;
    bool outgoing;
    bool posts;
  };
  const std::array<Case, 5> cases{{{"voice", true, false},
                                   {"photo", false, false},
                                   {"video_note", false, true},
                                   {"video", false, true},
                                   {"voice", false, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    UIChatMessage::MediaInfo m = mediaInfo("file-1", c.type);
    m.isOutgoing = c.outgoing;
    std::vector<std::string> posted;
    m.postMediaPlayed([&](const std::string& id) { posted.push_back(id); });
    EXPECT_EQ(posted, c.posts ? std::vector<std::string>{"file-1"} : std::vector<std::string>{});
  }
}

TEST(MediaRecords, AttachmentFromRecord) {
  auto full = decodeMediaPayload(nlohmann::json::parse(
      R"({"file_id":"f","type":"photo","mime":"image/png","size":5,"w":2,"h":3,
          "duration_ms":0,"thumb":"AAEC","name":"n","state":"done"})"));
  ASSERT_TRUE(full.ok());
  auto a = PostAttachment::make(*full, Uuid::random(), "g-c", 0);
  EXPECT_EQ(a->stateRaw(), "idle");
  EXPECT_FALSE(a->filePath());
  EXPECT_EQ(a->index(), 0);
  EXPECT_EQ(a->mime(), Opt("image/png"));
  EXPECT_EQ(a->durationMs(), std::optional<std::int64_t>(0));
  EXPECT_EQ(a->thumb(), std::optional<Bytes>(Bytes{0, 1, 2}));

  auto bare = decodeMediaPayload(nlohmann::json::parse(R"({"file_id":"f","type":"video"})"));
  ASSERT_TRUE(bare.ok());
  auto b = PostAttachment::make(*bare, Uuid::random(), "g-c", 1);
  EXPECT_FALSE(b->mime());
  EXPECT_FALSE(b->size());
  EXPECT_FALSE(b->width());
  EXPECT_FALSE(b->height());
  EXPECT_FALSE(b->durationMs());
  EXPECT_FALSE(b->thumb());
}

TEST(MediaRecords, StrictBase64) {
  const std::array<std::pair<const char*, std::optional<Bytes>>, 7> cases{{
      {"AAEC", Bytes{0, 1, 2}},
      {"AAE=", Bytes{0, 1}},
      {"AA==", Bytes{0}},
      {"", Bytes{}},
      {"AA\nEC", std::nullopt},
      {"AAE", std::nullopt},
      {"A=AA", std::nullopt},
  }};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeBase64Strict(text), expected);
  }
}

TEST(MediaRecords, BadListsFailWhole) {
  EXPECT_FALSE(decodeMediaList("not json").ok());
  EXPECT_FALSE(decodeMediaList(R"({"file_id":"f","type":"p"})").ok());
  EXPECT_FALSE(decodeMediaList(R"([{"file_id":"f","type":"p"},{"type":"p"}])").ok());
  EXPECT_FALSE(decodeMediaList(R"([{"file_id":"f","type":"p","size":"big"}])").ok());
  auto ok = decodeMediaList(R"([{"file_id":"f","type":"p","mime":null}])");
  ASSERT_TRUE(ok.ok());
  EXPECT_FALSE(ok->front().mime);
}

}  // namespace
}  // namespace kandro::store

namespace kandro::store {
namespace {

TEST(TransferableMediaFile, ImportReplacesOnlyItsOwnOlderCopy) {
  testing::TempDir dir;
  const auto received = dir.path() / "in" / "pic.jpg";
  const auto tmp = dir.path() / "tmp";
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Items of that name this import did not make: a file and a folder.
  testing::writeFile(tmp / "pic.jpg", "not ours");
  testing::writeFile(tmp / "pic-1.jpg" / "inside", "not ours either");

  testing::writeFile(received, "first");
  auto first = TransferableMediaFile::importFile(received, tmp);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(first->url, tmp / "pic-2.jpg");
  EXPECT_EQ(read(first->url), "first");
  EXPECT_EQ(read(tmp / "pic.jpg"), "not ours");
  EXPECT_EQ(read(tmp / "pic-1.jpg" / "inside"), "not ours either");

  // Its own copy is replaced once that name is free of foreign items.
  std::filesystem::remove(tmp / "pic.jpg");
  testing::writeFile(received, "second");
  auto second = TransferableMediaFile::importFile(received, tmp);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->url, tmp / "pic.jpg");
  testing::writeFile(received, "third");
  auto third = TransferableMediaFile::importFile(received, tmp);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->url, tmp / "pic.jpg");
  EXPECT_EQ(read(third->url), "third");

  EXPECT_FALSE(TransferableMediaFile::importFile(dir.path() / "in" / "missing.jpg", tmp).ok());
  EXPECT_FALSE(TransferableMediaFile::importFile(dir.path() / "in" / "", tmp).ok());
  EXPECT_FALSE(TransferableMediaFile::importFile(dir.path() / "..", tmp).ok());
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "pic-1.jpg"));
}

}  // namespace
}  // namespace kandro::store
