// How composed text, draft files and polls leave the open chat, through the
// real chat view model, the real media preparation and the recording client:
// posts, channel texts, the composer's send, one media message per file, and
// the temporary originals.
#include "app/chat/detail/chat_send_draft.h"

#include <algorithm>
#include <array>
#include <map>

#include <QDir>
#include <QFile>
#include <QImage>

#include "app/chat/chat_test_support.h"
#include "app/chat/message_payloads.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/video_test_support.h"
#include "app/store/post_records.h"

namespace kandro::chat::testing {
namespace {

using media::PostDraftFile;
using store::ChatKind;
using text::RichTextValue;

class SendDraftTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    // The private temporary folder of this test alone.
    runtimeBefore_ = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = dir_.path() + "/runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    connectAs(*vm_, "alice");
  }

  void TearDown() override {
    waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); });
    ChatVmTest::TearDown();
    QDir(media::mediaRootFolder()).removeRecursively();
    if (runtimeBefore_.isEmpty()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", runtimeBefore_);
    }
  }

  // A new chat of `kind`, the view model's open chat, its composer holding
  // `composer`.
  store::ChatPtr openChat(ChatKind kind, const QString& composer = QString()) {
    const std::string name = "c" + std::to_string(++chats_);
    store::ChatPtr chat = kind == ChatKind::direct
                              ? storage_.chats().ensureChat(name)
                              : storage_.chats().ensureRoomChat("g-" + name, kind);
    storage_.saveChanges();
    vm_->setTarget(QString::fromStdString(chat->peerKandroId()));
    vm_->composer()->setInputText(composer);
    return chat;
  }

  // A picture of `size` as picking leaves it: a copy in the private
  // temporary folder.
  PostDraftFile picture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = writeTestFile(dir_.path() + "/pick/" + QString::number(++picks_) + ".png",
                                       media::testing::encodedPicture(image, "PNG"));
    return draftCopy(path);
  }

  PostDraftFile draftCopy(const QString& path) {
    auto files = media::draftFiles({path}, 1);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? PostDraftFile{} : files[0];
  }

  std::vector<PostDraftFile> pictures(int n) {
    std::vector<PostDraftFile> out;
    for (int i = 0; i < n; ++i) out.push_back(picture({20 + i, 20}));
    return out;
  }

  // The chat's rows, oldest first.
  std::vector<store::MessagePtr> rows(const store::Chat& chat) {
    auto stored = storage_.messages().messages(chat.id(), std::nullopt, 100);
    std::reverse(stored.begin(), stored.end());
    return stored;
  }

  // What went out in the chat, oldest first: "text <body>" or "post <body>",
  // then the entities when formatted, and for a post " files=<n>" and
  // " poll=<question>".
  std::vector<std::string> sent(const store::Chat& chat) {
    std::vector<std::string> out;
    for (const store::MessagePtr& row : rows(chat)) {
      const bool post = row->kind() == KandroChatMessage::MessageKind::post;
      std::string line = post                                                  ? "post "
                         : row->kind() == KandroChatMessage::MessageKind::text ? "text "
                                                                               : "other ";
      line += row->body().value_or("");
      if (row->entitiesJSON()) line += " " + *row->entitiesJSON();
      if (post) {
        line += " files=" + std::to_string(storage_.posts().postAttachments(*row).size());
        if (auto poll = store::storedPoll(row->pollJSON())) line += " poll=" + poll->question;
      }
      out.push_back(line);
    }
    return out;
  }

  // The media records handed to the client, by file id.
  std::map<std::string, store::MediaPayload> sentMedia() {
    std::map<std::string, store::MediaPayload> out;
    for (const std::string& call : lastClient().calls()) {
      if (call.rfind("sendMedia|", 0) != 0) continue;
      // "sendMedia|<peer>|<path>|<record>"
      std::size_t at = 0;
      for (int bars = 0; bars < 3; ++bars) at = call.find('|', at) + 1;
      auto decoded = store::decodeMediaPayload(nlohmann::json::parse(call.substr(at)));
      EXPECT_TRUE(decoded.ok());
      if (decoded.ok()) out[decoded->fileId] = *decoded;
    }
    return out;
  }

  QByteArray runtimeBefore_;
  int chats_ = 0;
  int picks_ = 0;
};

std::string formatted(const std::string& line, const std::vector<store::TextEntity>& entities) {
  return line + " " + entitiesJSON(entities);
}

const store::PollPayload kPoll{
    "Lunch?", {"pizza", "soup"}, std::nullopt, std::nullopt, std::nullopt};

// Each kind of chat with and without files and a poll: what goes out, and
// what the composer holds after (only the direct and group text goes through
// it; every other way leaves it as it was).
TEST_F(SendDraftTest, EachKindOfChatSendsItsOwnWay) {
  const std::vector<store::TextEntity> bold{{"bold", 2, 4, std::nullopt}};
  const std::vector<store::TextEntity> boldCut{{"bold", 0, 4, std::nullopt}};
  struct Case {
    const char* name;
    ChatKind kind;
    RichTextValue value;
    int files;
    bool poll;
    std::vector<std::string> want;
    QString composerAfter;
  };
  const std::array<Case, 11> cases{{
      {"a blank poll text is the question, without formatting",
       ChatKind::channel,
       {" \n ", {}},
       1,
       true,
       {"post Lunch? files=1 poll=Lunch?"},
       "kept"},
      {"a poll in a group goes without the files",
       ChatKind::group,
       {"  Vote now\n", bold},
       2,
       true,
       {formatted("post Vote now", boldCut) + " files=0 poll=Lunch?"},
       "kept"},
      {"a poll in a channel takes the files",
       ChatKind::channel,
       {"Vote\n", {}},
       2,
       true,
       {"post Vote files=2 poll=Lunch?"},
       "kept"},
      {"channel files are one post",
       ChatKind::channel,
       {" launch ", {}},
       2,
       false,
       {"post launch files=2"},
       "kept"},
      {"channel files with a blank text",
       ChatKind::channel,
       {"  ", {}},
       1,
       false,
       {"post  files=1"},
       "kept"},
      {"a channel text is trimmed",
       ChatKind::channel,
       {"  news\n", bold},
       0,
       false,
       {formatted("text news", {{"bold", 0, 4, std::nullopt}})},
       "kept"},
      {"a blank channel text sends nothing", ChatKind::channel, {"   ", {}}, 0, false, {}, "kept"},
      {"a direct text goes through the composer",
       ChatKind::direct,
       {"  hello\n", {}},
       0,
       false,
       {"text hello"},
       ""},
      {"its formatting moves with the cut",
       ChatKind::direct,
       {"  bold tail\n", bold},
       0,
       false,
       {formatted("text bold tail", boldCut)},
       ""},
      {"a blank direct text empties the composer",
       ChatKind::direct,
       {" \n\t", {}},
       0,
       false,
       {},
       ""},
      {"a group text goes through the composer",
       ChatKind::group,
       {"hi\n", {}},
       0,
       false,
       {"text hi"},
       ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::ChatPtr chat = openChat(c.kind, "kept");
    sendDraft(*vm_, *chat, c.value, pictures(c.files),
              c.poll ? std::optional(kPoll) : std::nullopt);
    EXPECT_EQ(sent(*chat), c.want);
    EXPECT_EQ(vm_->composer()->inputText(), c.composerAfter);
  }
}

// The text reaches the client as it was stored: trimmed.
TEST_F(SendDraftTest, TheClientGetsTheTrimmedText) {
  store::ChatPtr direct = openChat(ChatKind::direct);
  sendDraft(*vm_, *direct, {"hello\n", {}}, {}, std::nullopt);
  store::ChatPtr channel = openChat(ChatKind::channel);
  sendDraft(*vm_, *channel, {"  news \n", {}}, {}, std::nullopt);
  ASSERT_TRUE(waitUntil([&] {
    return lastClient().called("text|" + direct->peerKandroId() + "|hello|") &&
           lastClient().called("text|" + channel->peerKandroId() + "|news|");
  }));
}

// Three files in a direct chat: three media messages in the draft's order,
// the caption on the third only, and each file's own flags on its message.
TEST_F(SendDraftTest, DirectFilesBecomeOneMediaMessageEachInOrder) {
  ASSERT_TRUE(QDir().mkpath(dir_.path() + "/pick"));
  const QString clip = dir_.path() + "/pick/clip.mp4";
  media::testing::TestVideo video;
  video.withAudio = true;  // prepared as a GIF only when asked
  ASSERT_TRUE(media::testing::writeTestVideo(clip, video));

  std::vector<PostDraftFile> files{picture({40, 20}), picture({30, 30}), draftCopy(clip)};
  files[0].spoiler = true;
  files[1].sticker = true;
  files[2].isVideo = true;
  files[2].asGIF = true;
  store::ChatPtr chat = openChat(ChatKind::direct, "kept");
  sendDraft(*vm_, *chat, {" word\n", {}}, files, std::nullopt);
  EXPECT_EQ(vm_->composer()->inputText(), "kept");

  const auto stored = rows(*chat);
  ASSERT_EQ(stored.size(), 3u);
  ASSERT_TRUE(waitUntil([&] { return sentMedia().size() == 3; }));
  const auto media = sentMedia();
  struct Want {
    const char* type;
    std::int64_t w, h;
    std::optional<bool> spoiler;
    std::optional<std::string> caption;
  };
  const std::array<Want, 3> want{{
      {"photo", 40, 20, true, std::nullopt},
      {"sticker", 30, 30, std::nullopt, std::nullopt},
      {"gif", 32, 24, std::nullopt, "word"},
  }};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i]->body(), want[i].caption);
    auto it = media.find(stored[i]->fileId().value_or(""));
    ASSERT_NE(it, media.end());
    const store::MediaPayload& p = it->second;
    EXPECT_EQ(p.type, want[i].type);
    EXPECT_EQ(p.w, want[i].w);
    EXPECT_EQ(p.h, want[i].h);
    EXPECT_EQ(p.spoiler, want[i].spoiler);
    EXPECT_EQ(p.caption, want[i].caption);
  }
}

// The file a draft entry was reworked from goes once its message is handed
// on, but only when it lies in the temporary folder.
TEST_F(SendDraftTest, OnlyTemporaryOriginalsAreDeleted) {
  const auto temporary = media::saveTempFile("original", "before.png");
  ASSERT_TRUE(temporary.has_value());
  const QString own = writeTestFile(dir_.path() + "/own/before.png", "original");
  std::vector<PostDraftFile> files = pictures(2);
  files[0].original = *temporary;
  files[1].original = own;

  store::ChatPtr chat = openChat(ChatKind::direct);
  sendDraft(*vm_, *chat, {"", {}}, files, std::nullopt);
  EXPECT_EQ(rows(*chat).size(), 2u);
  EXPECT_FALSE(QFile::exists(*temporary));
  EXPECT_TRUE(QFile::exists(own));
}

// A poll in a group goes without the files: their copies and temporary
// originals are deleted, since nothing refers to them once the draft lets go;
// a file of the user's own stays.
TEST_F(SendDraftTest, APollInAGroupDeletesTheFilesItLeavesBehind) {
  const auto temporary = media::saveTempFile("original", "before.png");
  ASSERT_TRUE(temporary.has_value());
  const QString own = writeTestFile(dir_.path() + "/own/before.png", "original");
  std::vector<PostDraftFile> files = pictures(2);
  files[0].original = *temporary;
  files[1].original = own;

  store::ChatPtr chat = openChat(ChatKind::group);
  sendDraft(*vm_, *chat, {"Vote", {}}, files, kPoll);
  EXPECT_EQ(sent(*chat), std::vector<std::string>{"post Vote files=0 poll=Lunch?"});
  EXPECT_FALSE(QFile::exists(files[0].url));
  EXPECT_FALSE(QFile::exists(files[1].url));
  EXPECT_FALSE(QFile::exists(*temporary));
  EXPECT_TRUE(QFile::exists(own));
}

// A direct text answers the quote waiting in the composer, and only a text
// that goes out takes it: a blank one and a channel text leave it waiting.
TEST_F(SendDraftTest, ADirectTextTakesTheWaitingQuote) {
  const std::vector<QuoteItem> quote{{"m0", "bob", std::nullopt, "earlier", std::nullopt}};
  store::ChatPtr channel = openChat(ChatKind::channel);
  vm_->composer()->pendingQuote() = quote;
  sendDraft(*vm_, *channel, {"news", {}}, {}, std::nullopt);
  ASSERT_EQ(rows(*channel).size(), 1u);
  EXPECT_NE(rows(*channel)[0]->quotedJSON(), QuoteItem::encodeList(quote));

  store::ChatPtr chat = openChat(ChatKind::direct);
  sendDraft(*vm_, *chat, {" \n", {}}, {}, std::nullopt);
  EXPECT_TRUE(rows(*chat).empty());
  EXPECT_EQ(vm_->composer()->pendingQuote().size(), 1u);

  sendDraft(*vm_, *chat, {" reply\n", {}}, {}, std::nullopt);
  EXPECT_TRUE(vm_->composer()->pendingQuote().empty());
  const auto sentRows = rows(*chat);
  ASSERT_EQ(sentRows.size(), 1u);
  EXPECT_EQ(sentRows[0]->body(), "reply");
  EXPECT_EQ(sentRows[0]->quotedJSON(), QuoteItem::encodeList(quote));
  ASSERT_TRUE(waitUntil([&] {
    return lastClient().called("text|" + chat->peerKandroId() + "|" +
                               quotingWireText(quote, "reply") + "|");
  }));
}

// The composer's send takes the composer's text and leaves it empty, also in
// a channel, where the text goes out without passing through it.
TEST_F(SendDraftTest, TheComposersSendEmptiesTheComposer) {
  struct Case {
    const char* name;
    ChatKind kind;
    QString composer;
    std::vector<std::string> want;
  };
  const std::array<Case, 4> cases{{
      {"a direct text with a line break", ChatKind::direct, "hello\n", {"text hello"}},
      {"spaces only", ChatKind::direct, "   ", {}},
      {"a channel text", ChatKind::channel, "  news\n", {"text news"}},
      {"a blank channel text", ChatKind::channel, " \n ", {}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::ChatPtr chat = openChat(c.kind, c.composer);
    sendFromComposer(*vm_, *chat, {});
    EXPECT_EQ(sent(*chat), c.want);
    EXPECT_EQ(vm_->composer()->inputText(), "");
  }
}

}  // namespace
}  // namespace kandro::chat::testing
