// Channel posts through the chat view model with the real preparation and
// the recording client: publishing, its failures, the edit change test and
// edits, attachment downloads, votes and reactions.
#include <array>

#include <QDir>
#include <QFile>
#include <QImage>

#include "app/chat/chat_test_support.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_test_support.h"
#include "app/store/post_records.h"

namespace kandro::chat::testing {
namespace {

using media::PostDraftFile;
using nlohmann::json;

// Records what the view model hands to the channel reactions.
class RecordingReactions : public ChannelReactionsPort {
 public:
  void want(const std::string& room, const std::string& id, bool force) override {
    calls.push_back("want|" + room + "|" + id + "|" + std::to_string(force));
  }
  void applyOwnReaction(const std::string& room, const std::string& id, const std::string& emoji,
                        bool remove) override {
    calls.push_back("reaction|" + room + "|" + id + "|" + emoji + "|" + std::to_string(remove));
  }
  void applyOwnVote(const std::string& room, const std::string& id, std::int64_t option,
                    bool remove) override {
    calls.push_back("vote|" + room + "|" + id + "|" + std::to_string(option) + "|" +
                    std::to_string(remove));
  }
  void applyOwnAnswer(const std::string& room, const std::string& id,
                      const std::vector<std::int64_t>& options) override {
    std::string list;
    for (auto o : options) list += (list.empty() ? "" : ",") + std::to_string(o);
    calls.push_back("answer|" + room + "|" + id + "|" + list);
  }
  std::vector<std::string> calls;
};

class PostsTest : public ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    connectAs(*vm_, "alice");
    channel_ = storage_.chats().ensureRoomChat("g-news", store::ChatKind::channel);
    group_ = storage_.chats().ensureRoomChat("g-team", store::ChatKind::group);
    storage_.saveChanges();
  }
  void TearDown() override {
    waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); });
    ChatVmTest::TearDown();
    QDir(media::mediaRootFolder()).removeRecursively();
  }

  // A picture the draft owns: a copy in the private temporary folder.
  PostDraftFile picture(const QString& name) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path =
        writeTestFile(dir_.path() + "/pick/" + name, media::testing::encodedPicture(image, "PNG"));
    auto files = media::draftFiles({path}, 1);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? PostDraftFile{} : files[0];
  }

  std::vector<store::MessagePtr> rows(const store::ChatPtr& chat) {
    return storage_.messages().messages(chat->id(), std::nullopt, 100);
  }

  std::vector<std::string> callsStarting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : lastClient().calls()) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  // The media array of the one recorded post call.
  json postedMedia() {
    auto posts = callsStarting("post|");
    EXPECT_EQ(posts.size(), 1u);
    if (posts.empty()) return {};
    std::vector<std::string> parts;
    std::string rest = posts[0];
    for (std::size_t at; (at = rest.find('|')) != std::string::npos; rest = rest.substr(at + 1)) {
      parts.push_back(rest.substr(0, at));
    }
    parts.push_back(rest);
    return json::parse(parts.at(4));
  }

  std::size_t attachmentCount() {
    auto all = storage_.context().fetch<store::PostAttachment>();
    return all.ok() ? all->size() : 0;
  }

  int failureLines() {
    int n = 0;
    for (const auto& line : activityLog_.panel().lines()) {
      if (line.contains("] ✗ ")) ++n;
    }
    return n;
  }

  store::ChatPtr channel_, group_;
};

TEST_F(PostsTest, AChannelPostWithTwoPicturesIsPublishedInOrder) {
  vm_->posts().publish("g-news", "launch", {{"bold", 0, 6, std::nullopt}},
                       {picture("a.png"), picture("b.png")}, std::nullopt);
  auto stored = rows(channel_);
  ASSERT_EQ(stored.size(), 1u);
  store::MessagePtr row = stored[0];
  EXPECT_EQ(row->senderKandroId(), "g-news");
  EXPECT_FALSE(row->isOutgoing());
  EXPECT_TRUE(row->pendingSince());
  EXPECT_TRUE(row->entitiesJSON());
  auto pending = storage_.posts().postAttachments(*row);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0]->stateRaw(), "uploaded");
  EXPECT_EQ(pending[1]->index(), 1);

  ASSERT_TRUE(waitUntil([&] { return row->messageId().has_value(); }));
  EXPECT_EQ(row->messageId(), std::optional<std::string>("post-1"));
  auto done = storage_.posts().postAttachments(*row);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0]->fileId(), "srv-1");
  EXPECT_EQ(done[1]->fileId(), "srv-2");
  EXPECT_EQ(done[0]->stateRaw(), "done");
  EXPECT_EQ(done[0]->mime(), std::optional<std::string>("image/jpeg"));
  EXPECT_TRUE(done[0]->width());
  const json media = postedMedia();
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0]["file_id"], "srv-1");
  EXPECT_EQ(media[1]["file_id"], "srv-2");
  // Uploads are strictly one after the other, in file order.
  auto uploads = callsStarting("uploadPost|");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].find(*pending[0]->filePath()), std::string::npos);
  EXPECT_TRUE(loggedLine("✓ post published: 2 file(s)"));
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
}

TEST_F(PostsTest, APollInAGroupGoesOutWithAnEmptyMediaList) {
  sessionOf(*vm_).setSelfId("alice");
  store::PollPayload poll{"Lunch?", {"pizza", "soup"}, true, std::nullopt, std::nullopt};
  vm_->posts().publish("g-team", "", {}, {}, poll);
  auto stored = rows(group_);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->senderKandroId(), "alice");
  EXPECT_TRUE(stored[0]->isOutgoing());
  EXPECT_EQ(store::storedPoll(stored[0]->pollJSON()), poll);
  EXPECT_FALSE(stored[0]->entitiesJSON());
  ASSERT_TRUE(waitUntil([&] { return stored[0]->messageId().has_value(); }));
  EXPECT_EQ(postedMedia(), json::array());
  auto posts = callsStarting("post|");
  EXPECT_NE(posts[0].find(store::pollText(poll)), std::string::npos);
  EXPECT_EQ(attachmentCount(), 0u);
  EXPECT_TRUE(loggedLine("✓ post published: 0 file(s)"));
}

TEST_F(PostsTest, AFailedStepRemovesThePostAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(FakeChatClient&)> fault;
    bool unreadable;
    const char* text;
  };
  const std::array<Case, 3> cases{{
      {"the second of three uploads refused",
       [](FakeChatClient& c) {
         c.groups().postUploadAnswer = [](int n,
                                          const std::string& m) -> std::optional<std::string> {
           if (n == 2) return std::nullopt;
           return m;
         };
       },
       false, "A file of the post was not uploaded"},
      {"an unreadable file", [](FakeChatClient&) {}, true, "A file of the post could not be read"},
      {"the post refused", [](FakeChatClient& c) { c.groups().postAnswer.reset(); }, false,
       "The post was not published"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    activityLog_.panel().clear();
    c.fault(lastClient());
    std::vector<PostDraftFile> files{picture("a.png"), picture("b.png"), picture("c.png")};
    if (c.unreadable) writeTestFile(files[1].url, "not a picture");
    vm_->posts().publish("g-news", "x", {}, files, std::nullopt);
    ASSERT_EQ(rows(channel_).size(), 1u);
    EXPECT_EQ(attachmentCount(), 3u);
    ASSERT_TRUE(waitUntil([&] { return rows(channel_).empty(); }));
    EXPECT_EQ(attachmentCount(), 0u);
    EXPECT_EQ(vm_->session().connectError(), QString(c.text));
    EXPECT_EQ(failureLines(), 1);
    EXPECT_TRUE(loggedLine(QString("✗ ") + c.text));
    EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
    // The draft copies and the prepared files are gone.
    for (const auto& f : files) EXPECT_FALSE(QFile::exists(f.url));
    EXPECT_TRUE(filesBelow(media::mediaRootFolder()).isEmpty());
    lastClient().groups().postUploadAnswer = [](int, const std::string& m) {
      return std::optional(m);
    };
    lastClient().groups().postAnswer = "post-1";
  }
}

TEST_F(PostsTest, NothingIsStoredWithoutAClientARoomOrAnything) {
  vm_->posts().publish("g-news", "text only", {}, {}, std::nullopt);
  vm_->posts().publish("g-nowhere", "x", {}, {picture("a.png")}, std::nullopt);
  EXPECT_TRUE(rows(channel_).empty());
  sessionOf(*vm_).disconnect(false);
  ASSERT_TRUE(waitUntil([&] { return !vm_->session().client(); }));
  vm_->posts().publish("g-news", "x", {}, {picture("b.png")}, std::nullopt);
  EXPECT_TRUE(rows(channel_).empty());
  EXPECT_EQ(attachmentCount(), 0u);
}

TEST_F(PostsTest, ElevenFilesPublishTheFirstTen) {
  std::vector<PostDraftFile> files;
  for (int i = 0; i < 11; ++i) files.push_back(picture("p" + QString::number(i) + ".png"));
  vm_->posts().publish("g-news", "", {}, files, std::nullopt);
  EXPECT_EQ(attachmentCount(), 10u);
  ASSERT_TRUE(waitUntil([&] { return rows(channel_).at(0)->messageId().has_value(); }));
  EXPECT_EQ(postedMedia().size(), 10u);
}

TEST_F(PostsTest, TheChangeTestOfAnEditedPost) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  context_->insert(post);
  auto bare = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  context_->insert(bare);
  for (int i = 0; i < 2; ++i) {
    context_->insert(
        store::PostAttachment::make(post->id(), "g-news", "f" + std::to_string(i), i, "photo"));
  }
  auto kept = [](const char* id, bool cropped = false) {
    PostDraftFile f;
    f.kept = QString(id);
    if (cropped) f.original = QString("/stored/") + id;
    return f;
  };
  struct Case {
    const char* name;
    store::MessagePtr message;
    std::vector<PostDraftFile> files;
    bool changed;
  };
  const std::array<Case, 7> cases{{
      {"no files, none before", bare, {}, false},
      {"no files, two before", post, {}, true},
      {"both kept in order", post, {kept("f0"), kept("f1")}, false},
      {"swapped", post, {kept("f1"), kept("f0")}, true},
      {"one removed", post, {kept("f0")}, true},
      {"a new pick", post, {kept("f0"), kept("f1"), PostDraftFile{}}, true},
      {"a kept picture cropped", post, {kept("f0", true), kept("f1")}, true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vm_->posts().attachmentsChanged(*c.message, c.files), c.changed);
  }
}

TEST_F(PostsTest, AnEditAddingAPictureUploadsOneFileAndSendsThreeRecords) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  post->setMessageId(std::string("w1"));
  context_->insert(post);
  std::vector<PostDraftFile> files;
  for (int i = 0; i < 2; ++i) {
    store::MediaPayload first;
    first.fileId = "kept" + std::to_string(i);
    first.type = "photo";
    first.mime = "image/jpeg";
    first.w = 10;
    first.thumb = "AAEC";
    first.expiresAt = 99;
    first.store = "s3";
    first.key = "secret";
    first.name = "a.jpg";
    auto a = store::PostAttachment::make(first, post->id(), "g-news", i);
    context_->insert(a);
    PostDraftFile f;
    f.kept = QString::fromStdString(a->fileId());
    files.push_back(f);
  }
  files.push_back(picture("new.png"));
  storage_.saveChanges();

  vm_->posts().edit(post, RichTextValue{"  edited  ", {}}, files, "g-news");
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✓ post edited: 3 file(s)"); }));
  EXPECT_EQ(callsStarting("uploadPost|").size(), 1u);
  auto edits = callsStarting("postEdit|g-news|w1|edited||");
  ASSERT_EQ(edits.size(), 1u);
  const json media = json::parse(edits[0].substr(edits[0].rfind('|') + 1));
  ASSERT_EQ(media.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(media[i]["file_id"], "kept" + std::to_string(i));
    EXPECT_EQ(media[i]["thumb"], "AAEC");
    for (const char* gone : {"expires_at", "store", "key", "name", "caption", "spoiler"}) {
      EXPECT_FALSE(media[i].contains(gone)) << gone;
    }
  }
  EXPECT_EQ(media[2]["file_id"], "srv-1");

  EXPECT_EQ(post->body(), std::optional<std::string>("edited"));
  auto now = storage_.posts().postAttachments(*post);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[2]->fileId(), "srv-1");
  EXPECT_EQ(now[2]->stateRaw(), "done");
  ASSERT_TRUE(now[2]->filePath());
  const QString placed = QString::fromStdString(*now[2]->filePath());
  EXPECT_TRUE(QFile::exists(placed));
  EXPECT_TRUE(media::isBelowFolder(placed, media::mediaRootFolder() + "/photo"));
}

TEST_F(PostsTest, ARefusedEditChangesNothingAndSaysSo) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  post->setMessageId(std::string("w1"));
  post->setBody(std::string("before"));
  context_->insert(post);
  lastClient().eventId.reset();
  vm_->posts().edit(post, RichTextValue{"after", {}}, {}, "g-news");
  ASSERT_TRUE(waitUntil([&] { return !vm_->session().connectError().isEmpty(); }));
  EXPECT_EQ(vm_->session().connectError(), QString("The post was not edited"));
  EXPECT_TRUE(loggedLine("✗ The post was not edited"));
  EXPECT_EQ(post->body(), std::optional<std::string>("before"));
  EXPECT_TRUE(storage_.events().events(store::TargetMessageId{"w1"}).empty());
}

TEST_F(PostsTest, AttachmentFilesLandOnlyInsideTheMediaFolder) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  context_->insert(post);
  struct Case {
    const char* type;
    const char* fileId;
    bool placed;
  };
  const std::array<Case, 6> cases{{
      {"photo", "good-1", true},
      {"../x", "f1", false},
      {"photo/..", "f2", false},
      {"photo", "a/b", false},
      {"photo", "..", false},
      {"document", "f3", false},
  }};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    context_->insert(store::PostAttachment::make(post->id(), "g-news", cases[i].fileId,
                                                 static_cast<std::int64_t>(i), cases[i].type));
  }
  storage_.saveChanges();
  const QString downloads = dir_.path() + "/sdk-downloads";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.fileId);
    const QString file = writeTestFile(downloads + "/file.jpg", "jpeg bytes");
    ASSERT_TRUE(
        vm_->posts().finishMediaDownload(std::string("file.jpg|") + c.fileId, file.toStdString()));
    auto a = storage_.posts().postAttachment(c.fileId);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->stateRaw(), c.placed ? "done" : "idle");
    if (c.placed) {
      EXPECT_EQ(a->filePath(), std::optional<std::string>(
                                   (media::mediaRootFolder() + "/photo/good-1.jpg").toStdString()));
    } else {
      EXPECT_FALSE(a->filePath());
      EXPECT_TRUE(QFile::exists(file));
    }
    QFile::remove(file);
  }
  EXPECT_EQ(filesBelow(media::mediaRootFolder()), QStringList{"photo/good-1.jpg"});
  EXPECT_FALSE(QFileInfo::exists(media::mediaRootFolder() + "/../x"));
  EXPECT_FALSE(QFileInfo::exists(media::mediaRootFolder() + "/photo/a"));
  EXPECT_FALSE(vm_->posts().finishMediaDownload("unknown", downloads.toStdString()));

  // A refused attachment is not even asked for.
  vm_->posts().downloadMedia("a/b");
  drainEvents();
  EXPECT_TRUE(callsStarting("downloadChannel|").empty());
  EXPECT_TRUE(loggedLine("✗ post file refused"));
}

TEST_F(PostsTest, ADownloadUnderItsBareFileIdTakesTheExtensionOfItsType) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  context_->insert(post);
  auto typed = store::PostAttachment::make(post->id(), "g-news", "typed", 0, "photo");
  typed->setMime(std::string("image/jpeg"));
  context_->insert(typed);
  context_->insert(store::PostAttachment::make(post->id(), "g-news", "bare", 1, "video"));
  storage_.saveChanges();
  const QString downloads = dir_.path() + "/sdk-downloads/";
  for (const char* id : {"typed", "bare"}) {
    const QString file = writeTestFile(downloads + id, "bytes");
    ASSERT_TRUE(vm_->posts().finishMediaDownload(id, file.toStdString()));
  }
  EXPECT_EQ(filesBelow(media::mediaRootFolder()), (QStringList{"photo/typed.jpg", "video/bare"}));
}

TEST_F(PostsTest, ADownloadThatCannotStartGoesBackToIdle) {
  auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                             KandroChatMessage::MessageKind::post, "g-news", false,
                                             Stored::idle, store::now());
  context_->insert(post);
  auto a = store::PostAttachment::make(post->id(), "g-news", "abc", 0, "photo");
  context_->insert(a);
  storage_.saveChanges();
  int updates = 0;
  store::StoreSubscription counting;
  counting.listen(storage_.announcements(), [&](const store::StoreChange& change) {
    if (change.chats.contains(channel_->id()) && change.chats.at(channel_->id()).attachments) {
      ++updates;
    }
  });
  lastClient().transfers().downloadStatus = -1;
  vm_->posts().downloadMedia("abc");
  vm_->posts().downloadMedia("abc");
  EXPECT_EQ(a->stateRaw(), "downloading");
  ASSERT_TRUE(waitUntil([&] { return a->stateRaw() == "idle"; }));
  EXPECT_EQ(callsStarting("downloadChannel|g-news|abc").size(), 1u);
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  EXPECT_EQ(updates, 2);
}

class PostVotesTest : public PostsTest {
 protected:
  store::MessagePtr pollPost(const char* wireId, const char* pollJSON) {
    auto post = store::KandroChatMessage::make(store::Uuid::random(), channel_->id(),
                                               KandroChatMessage::MessageKind::post, "g-news",
                                               false, Stored::idle, store::now());
    post->setMessageId(std::string(wireId));
    post->setPollJSON(std::string(pollJSON));
    context_->insert(post);
    return post;
  }
  void ownVote(const char* wireId, const char* options, double at) {
    storage_.events().insertEventIfNew(store::MessageEvent::make(
        "g-news", "ev-" + std::to_string(++events_), wireId, "alice", "vote", std::string(options),
        std::nullopt, false, store::dateFromSeconds(at)));
  }
  RecordingReactions reactions_;
  int events_ = 0;
};

TEST_F(PostVotesTest, OpenPollVotesSendTheWholeNewChoice) {
  sessionOf(*vm_).setSelfId("alice");
  struct Case {
    const char* name;
    store::PollAction action;
    const char* sends;
  };
  const std::array<Case, 4> cases{{
      {"add one", store::PollVote{1, false}, "0,1,2"},
      {"take one back", store::PollVote{2, true}, "0"},
      {"the same again", store::PollVote{0, false}, "0,2"},
      {"an answer as given", store::PollAnswer{2, 0}, "2,0"},
  }};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The own standing choice is 0 and 2: the later of two votes.
    const std::string wire = "multi-" + std::to_string(i);
    pollPost(wire.c_str(),
             R"({"question":"Q","options":["a","b","c"],"multiple":true,"open":true})");
    ownVote(wire.c_str(), "[0]", 1);
    ownVote(wire.c_str(), "[0,2]", 2);
    vm_->posts().performPollAction(c.action, wire, "g-news", reactions_);
    ASSERT_TRUE(waitUntil(
        [&] { return storage_.events().events(store::TargetMessageId{wire}).size() == 3; }));
    EXPECT_EQ(callsStarting("voteJSON|").back(), "voteJSON|g-news|" + wire + "|" + c.sends + "|1");
    // The accepted vote is stored as one more vote event of the own user.
    const auto events = storage_.events().events(store::TargetMessageId{wire});
    EXPECT_EQ(events.back()->text(), std::optional<std::string>("[" + std::string(c.sends) + "]"));
    EXPECT_EQ(events.back()->senderKandroId(), "alice");
    EXPECT_EQ(events.back()->kind(), "vote");
  }
  EXPECT_TRUE(reactions_.calls.empty());
}

TEST_F(PostVotesTest, AServerCountedPollChangesOnlyAfterTheSdkTookTheVote) {
  pollPost("closed", R"({"question":"Q","options":["a","b","c"]})");
  lastClient().eventId.reset();
  vm_->posts().performPollAction(store::PollVote{2, false}, "closed", "g-news", reactions_);
  ASSERT_TRUE(waitUntil([&] { return !callsStarting("vote|").empty(); }));
  drainEvents();
  EXPECT_TRUE(reactions_.calls.empty());

  lastClient().eventId = "event";
  vm_->posts().performPollAction(store::PollVote{2, false}, "closed", "g-news", reactions_);
  ASSERT_TRUE(waitUntil([&] { return reactions_.calls.size() == 2; }));
  EXPECT_EQ(reactions_.calls,
            (std::vector<std::string>{"vote|g-news|closed|2|0", "want|g-news|closed|1"}));
  vm_->posts().performPollAction(store::PollAnswer{2, 0}, "closed", "g-news", reactions_);
  ASSERT_TRUE(waitUntil([&] { return reactions_.calls.size() == 4; }));
  EXPECT_EQ(reactions_.calls[2], "answer|g-news|closed|2,0");
  EXPECT_EQ(callsStarting("voteJSON|").back(), "voteJSON|g-news|closed|2,0|0");
  EXPECT_TRUE(storage_.events().events(store::TargetMessageId{"closed"}).empty());
}

TEST_F(PostVotesTest, AtMostThreeReactionsAndOnlySingleEmojis) {
  auto post = pollPost("p1", R"({"question":"Q","options":["a"]})");
  post->setMyReactionsJSON(std::string(R"(["👍","😀","🔥"])"));
  vm_->posts().toggleReaction("🎉", "p1", "g-news", reactions_);
  vm_->posts().toggleReaction("👍👍", "p1", "g-news", reactions_);
  vm_->posts().toggleReaction("a", "p1", "g-news", reactions_);
  vm_->posts().toggleReaction("😀", "p1", "g-news", reactions_);
  ASSERT_TRUE(waitUntil([&] { return reactions_.calls.size() == 2; }));
  drainEvents();
  EXPECT_EQ(callsStarting("reaction|"), std::vector<std::string>{"reaction|g-news|p1|😀|1|0"});
  EXPECT_EQ(reactions_.calls,
            (std::vector<std::string>{"reaction|g-news|p1|😀|1", "want|g-news|p1|1"}));
}

}  // namespace
}  // namespace kandro::chat::testing
