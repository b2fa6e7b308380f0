#include "app/chat/chatlist/chat_preview.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "app/store/store_test_support.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;
using Kind = KandroChatMessage::MessageKind;

class Marks final : public WaitingMarksView {
 public:
  bool showsRow(const std::string& id) const override { return shown.count(id) > 0; }
  bool isLost(const std::string& id) const override { return shown.count(id) && shown.at(id); }
  std::map<std::string, bool> shown;  // wire id -> lost
};

struct PreviewCase {
  const char* name;
  Kind kind;
  std::optional<std::string> messageId;
  std::optional<std::string> body;
  std::optional<std::string> fileName;
  std::optional<std::string> mediaType;
  std::optional<std::string> entities;
  std::optional<std::string> expected;  // no value: no preview line
};

class ChatPreviewTest : public store::testing::StoreTest {
 protected:
  store::ChatPtr addChat() {
    auto chat = store::Chat::make(store::Uuid::random(), "bob", std::nullopt, "Bob", std::nullopt,
                                  store::dateFromSeconds(1000), 0, false);
    ctx().insert(chat);
    return chat;
  }
  Marks marks_;
};

TEST_F(ChatPreviewTest, NewestMessageByKind) {
  marks_.shown = {{"waiting", false}, {"lost", true}};
  const std::array cases = {
      PreviewCase{"plain text", Kind::text, "w1", "hello", {}, {}, {}, "hello"},
      PreviewCase{"empty text without wire id", Kind::text, {}, "", {}, {}, {}, ""},
      PreviewCase{"no body, mark not shown", Kind::text, "other", {}, {}, {}, {}, std::nullopt},
      PreviewCase{
          "waiting for keys", Kind::text, "waiting", {}, {}, {}, {}, "Waiting for the key…"},
      PreviewCase{"lost before linking",
                  Kind::text,
                  "lost",
                  "",
                  {},
                  {},
                  {},
                  "Sent before this device was linked"},
      PreviewCase{"body wins over a mark", Kind::text, "waiting", "hi", {}, {}, {}, "hi"},
      PreviewCase{"spoiler",
                  Kind::text,
                  {},
                  "see it now",
                  {},
                  {},
                  R"([{"type":"spoiler","offset":4,"length":6}])",
                  "see ▒▒ ▒▒▒"},
      PreviewCase{"file offer", Kind::fileNotif, {}, {}, "a.pdf", {}, {}, "📎 a.pdf"},
      PreviewCase{"file offer without name", Kind::fileNotif, {}, {}, {}, {}, {}, "📎 File"},
      PreviewCase{"file offer, empty name", Kind::fileNotif, {}, {}, "", {}, {}, "📎 "},
      PreviewCase{"received file", Kind::fileReady, {}, {}, "b.zip", {}, {}, "✓ b.zip"},
      PreviewCase{"a file name that would show as another",
                  Kind::fileNotif,
                  {},
                  {},
                  "invoice\u202Efdp.exe\u200F",
                  {},
                  {},
                  "📎 invoicefdp.exe"},
      PreviewCase{"a received file's line break",
                  Kind::fileReady,
                  {},
                  {},
                  "a.pdf\n.exe",
                  {},
                  {},
                  "✓ a.pdf_.exe"},
      PreviewCase{"voice with caption", Kind::media, {}, "look", {}, "voice", {}, "📷 look"},
      PreviewCase{"video with caption", Kind::media, {}, "look", {}, "video", {}, "🎥 look"},
      PreviewCase{"gif", Kind::media, {}, {}, {}, "gif", {}, "GIF"},
      PreviewCase{"voice", Kind::media, {}, "", {}, "voice", {}, "🎤 Voice message"},
      PreviewCase{"video note", Kind::media, {}, {}, {}, "video_note", {}, "📹 Video message"},
      PreviewCase{"sticker", Kind::media, {}, {}, {}, "sticker", {}, "Sticker"},
      PreviewCase{"unknown media", Kind::media, {}, {}, {}, {}, {}, "📷 Photo"},
      PreviewCase{"post without text", Kind::post, {}, {}, {}, {}, {}, "📷 Post"},
      PreviewCase{"post", Kind::post, {}, "news", {}, {}, {}, "news"},
      PreviewCase{"system notice", Kind::system, {}, "Bob joined", {}, {}, {}, "Bob joined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = addChat();
    // An older message that the newest one must hide.
    auto older = addMessage(*chat, "", 10, Kind::text);
    older->setBody("older");
    auto m = addMessage(*chat, "", 20, c.kind);
    m->setMessageId(c.messageId);
    m->setBody(c.body);
    m->setFileName(c.fileName);
    m->setMediaType(c.mediaType);
    m->setEntitiesJSON(c.entities);
    const auto preview = lastMessagePreview(s(), *chat, &marks_);
    ASSERT_EQ(preview.has_value(), c.expected.has_value());
    if (preview) {
      EXPECT_EQ(preview->toStdString(), *c.expected);
    }
  }
}

TEST_F(ChatPreviewTest, RowsOfOneTimeGoByTheRoomsSequenceThenByStoring) {
  struct Stored {
    const char* body;
    double seconds;
    std::optional<std::int64_t> seq;
  };
  struct Case {
    const char* name;
    std::vector<Stored> rows;  // in the order they are stored
    const char* expected;
  };
  const std::array cases = {
      Case{"older event stored after the newer one",
           {{"added", 20, 2}, {"created", 20, 1}},
           "added"},
      Case{"rows without sequence", {{"first", 20, {}}, {"second", 20, {}}}, "second"},
      Case{"time comes before sequence", {{"newer", 20, 1}, {"older", 10, 5}}, "newer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chat = addChat();
    for (const Stored& r : c.rows) {
      auto m = addMessage(*chat, "", r.seconds, Kind::system, false, "alice");
      m->setBody(std::string(r.body));
      m->setSeq(r.seq);
    }
    const auto preview = lastMessagePreview(s(), *chat, nullptr);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->toStdString(), c.expected);
  }
}

TEST_F(ChatPreviewTest, ChatWithoutMessagesHasNoPreview) {
  auto chat = addChat();
  EXPECT_FALSE(lastMessagePreview(s(), *chat, nullptr).has_value());
}

TEST_F(ChatPreviewTest, SystemLineComesFromTheGivenFunction) {
  auto chat = addChat();
  auto m = addMessage(*chat, "", 20, Kind::system, false, "carol");
  m->setSystemKind("joined");
  const auto line =
      lastMessagePreview(s(), *chat, nullptr,
                         [](const std::optional<std::string>& kind,
                            const std::optional<std::string>& body, const std::string& sender) {
                           return sender + " " + kind.value_or("?") + (body ? "+" : "");
                         });
  ASSERT_TRUE(line);
  EXPECT_EQ(line->toStdString(), "carol joined");
}

TEST(PreviewText, SpoilerMasking) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<std::string> entities;
    const char* expected;
  };
  const std::array cases = {
      Case{"no entities", "abc", std::nullopt, "abc"},
      Case{"no spoiler", "abc", R"([{"type":"bold","offset":0,"length":3}])", "abc"},
      Case{"not a list", "abc", R"({"type":"spoiler"})", "abc"},
      Case{"bad element", "abc", R"([{"type":"spoiler","offset":"0","length":3}])", "abc"},
      Case{"invalid json", "abc", "spoiler[", "abc"},
      Case{"whole text", "ab c", R"([{"type":"spoiler","offset":0,"length":4}])", "▒▒ ▒"},
      Case{"blanks kept", "a\tb\nc\u00a0d", R"([{"type":"spoiler","offset":0,"length":7}])",
           "▒\t▒\n▒\u00a0▒"},
      Case{"past the end is ignored", "abc", R"([{"type":"spoiler","offset":1,"length":5}])",
           "abc"},
      Case{"negative offset ignored", "abc", R"([{"type":"spoiler","offset":-1,"length":2}])",
           "abc"},
      Case{"zero length ignored", "abc", R"([{"type":"spoiler","offset":1,"length":0}])", "abc"},
      Case{"utf-16 units", "😀x", R"([{"type":"spoiler","offset":2,"length":1}])", "😀▒"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(previewText(QString::fromUtf8(c.body), c.entities).toStdString(), c.expected);
  }
}

}  // namespace
}  // namespace kandro::chat
