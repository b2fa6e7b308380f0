// Channel posts end to end: the app (the chat view model and the group
// service on one real client) owns a channel on the loopback service; two
// bare clients, each with a group service and a store of its own, subscribe.
// Pictures and a poll are published, reacted to and voted on, the counts come
// back in one request, an attachment is downloaded into the media folder and
// an edit adds a picture.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/messages/row_folds.h"
#include "app/chat/sdk_chat_client.h"
#include "app/chat/test_session_store.h"
#include "app/client/app_paths.h"
#include "app/client/client_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/keychain_store.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_service.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"
#include "app/store/post_records.h"
#include "testing/service/file_routes.h"
#include "testing/service/test_service.h"

namespace kandro::groups {
namespace {

using app::testing_support::pumpUntil;
using nlohmann::json;

constexpr int kWaitMs = 60000;

bool wait(const std::function<bool()>& done) { return pumpUntil(done, kWaitMs); }

// A subscriber: a bare client whose notices go to a group service over a
// store of its own.
struct Subscriber {
  std::shared_ptr<app::KandroClient> client;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService storage;
  std::unique_ptr<GroupService> groups;
};

class ChannelPostsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    savedDataHome_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toUtf8());
    app::openUserSettings()->clear();
    chat::LogPanel::shared().clear();
    kandro::testing::ServiceOptions o;
    o.tokens = {{"access-alice", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"groups"};
    service_ = std::make_unique<kandro::testing::TestService>(o);

    keychain_ = std::make_shared<app::MemoryKeychainStore>();
    app::KandroClient::installDefaultServices({keychain_, {}, {}});
    auto ctx = store::openChatStore(dir_.path().toStdString() + "/store");
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    store::StorageOptions options;
    options.fileRoots = {dir_.path().toStdString()};
    storage_.setOptions(options);

    sessions_ = chat::testing::testSessionStore(keychain_, dir_.path());
    refresher_ = std::make_unique<app::SessionRefresher>(app::SessionRefresher::Deps{
        sessions_,
        [](const app::SessionRefresher::RefreshRequest&) -> Result<QJsonObject> {
          return QJsonObject{};
        },
        {}});
    chat::ChatViewModelDeps d;
    d.storage = &storage_;
    d.sessions = sessions_;
    d.refresher = refresher_.get();
    d.keychain = keychain_;
    d.makeClient = [](const chat::ClientConfig& cfg) -> std::shared_ptr<chat::ChatClient> {
      return std::make_shared<chat::SdkChatClient>(cfg);
    };
    d.documentsFolder = dir_.path() + "/Documents";
    d.tempFolder = dir_.path() + "/tmp";
    QDir().mkpath(d.tempFolder);
    vm_ = std::make_unique<chat::ChatViewModel>(std::move(d));
    vm_->setTransport("ws");
    vm_->setAddr(QString::fromStdString(service_->wsAddr()));
    vm_->setSkipTls(true);
    vm_->setSelfId("alice");
    vm_->setAutoConnect("access-alice", "alice", QString("sess-alice"), QString("refresh-alice"));
    ASSERT_TRUE(wait([&] { return vm_->connected() && !vm_->isConnecting(); }))
        << vm_->connectError().toStdString();

    groups_ = std::make_unique<GroupService>(storage_, clock_);
    state::GroupServiceHooks hooks;
    hooks.selfId = [] { return std::string("alice"); };
    groups_->setHooks(std::move(hooks));
    groups_->attachClient(vm_->client()->kandroClient());

    subscribe(bob_, "tok-b", "bob");
    subscribe(carol_, "tok-c", "carol");
  }

  void TearDown() override {
    groups_.reset();
    vm_.reset();
    for (Subscriber* s : {&bob_, &carol_}) {
      s->groups.reset();
      if (!s->client) continue;
      bool closed = false;
      s->client->close([&closed] { closed = true; });
      EXPECT_TRUE(wait([&closed] { return closed; }));
    }
    app::testing_support::drainMainThread();
    app::KandroClient::installDefaultServices({});
    qputenv("XDG_DATA_HOME", savedDataHome_);
  }

  void subscribe(Subscriber& s, const char* token, const char* user) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = dir_.path() + "/" + user;
    cfg.userId = user;
    s.client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto done = std::async(std::launch::async, [c = s.client] { return c->connect(); });
    ASSERT_TRUE(
        wait([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(done.get().ok()) << user;
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok());
    s.context = *ctx;
    s.storage.configure(s.context);
    s.groups = std::make_unique<GroupService>(s.storage, clock_);
    state::GroupServiceHooks hooks;
    const std::string self = user;
    hooks.selfId = [self] { return self; };
    s.groups->setHooks(std::move(hooks));
    s.groups->attachClient(s.client);
  }

  app::GroupOpPayload run(const app::GroupOpPayload& request) {
    std::optional<app::GroupOpPayload> reply;
    groups_->send(request, [&](app::GroupOpPayload r) { reply = std::move(r); });
    EXPECT_TRUE(wait([&] { return reply.has_value(); })) << request.op;
    return reply.value_or(app::GroupOpPayload());
  }

  media::PostDraftFile picture(const QString& name, Qt::GlobalColor color) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir_.path() + "/pick/" + name;
    QDir().mkpath(dir_.path() + "/pick");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(media::testing::encodedPicture(image, "PNG"));
    f.close();
    auto files = media::draftFiles({path}, 1);
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? media::PostDraftFile{} : files[0];
  }

  // The newest post of the room in a store.
  static store::MessagePtr newestPost(store::StorageService& storage, const std::string& room) {
    store::ChatPtr chat = storage.chat(room);
    if (!chat) return nullptr;
    for (const auto& m : storage.messages(chat->id(), std::nullopt, 50)) {
      if (m->kind() == store::KandroChatMessage::MessageKind::post) return m;
    }
    return nullptr;
  }

  static store::MessagePtr postOf(store::StorageService& storage, const std::string& room,
                                  const std::string& wireId) {
    store::ChatPtr chat = storage.chat(room);
    return chat ? storage.message(chat->id(), wireId) : nullptr;
  }

  // How many "reactions" operations alice's connections sent.
  std::size_t reactionRequests() {
    std::size_t n = 0;
    for (const auto& r : service_->core().snapshot()) {
      if (r.user != "alice") continue;
      for (const auto& f : r.frames) {
        if (f.type == 112 && f.payload.find("\"reactions\"") != std::string::npos) ++n;
      }
    }
    return n;
  }

  bool logHas(const QString& text) {
    for (const auto& line : chat::LogPanel::shared().lines()) {
      if (line.contains("] " + text)) return true;
    }
    return false;
  }

  QTemporaryDir dir_;
  QByteArray savedDataHome_;
  std::unique_ptr<kandro::testing::TestService> service_;
  std::shared_ptr<app::MemoryKeychainStore> keychain_;
  std::shared_ptr<app::SessionStore> sessions_;
  std::unique_ptr<app::SessionRefresher> refresher_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'700'000'000)};
  std::unique_ptr<chat::ChatViewModel> vm_;
  std::unique_ptr<GroupService> groups_;
  Subscriber bob_, carol_;
};

TEST_F(ChannelPostsE2eTest, PicturesAndAPollAreSeenCountedDownloadedAndEdited) {
  app::GroupOpPayload create("create", std::nullopt);
  create.type = "channel";
  create.name = "News";
  create.members = std::vector<std::string>{"bob", "carol"};
  const app::GroupOpPayload created = run(create);
  ASSERT_TRUE(created.succeeded()) << created.error.value_or("");
  ASSERT_TRUE(created.roomId);
  const std::string room = *created.roomId;
  ASSERT_TRUE(wait([&] {
    auto chat = storage_.chat(room);
    return chat && chat->kind() == store::ChatKind::channel && bob_.storage.chat(room) &&
           carol_.storage.chat(room);
  }));

  // A text with two pictures.
  vm_->publishPost(QString::fromStdString(room), "two pictures", {},
                   {picture("a.png", Qt::red), picture("b.png", Qt::blue)}, std::nullopt);
  store::MessagePtr mine = newestPost(storage_, room);
  ASSERT_TRUE(mine);
  ASSERT_TRUE(wait([&] { return mine->messageId().has_value(); }))
      << vm_->connectError().toStdString();
  const std::string wire = *mine->messageId();
  // The service's receipt ends the pending mark.
  ASSERT_TRUE(wait([&] { return !mine->pendingSince() && mine->seq(); }));
  const auto published = storage_.postAttachments(*mine);
  ASSERT_EQ(published.size(), 2u);

  for (Subscriber* s : {&bob_, &carol_}) {
    store::MessagePtr got;
    ASSERT_TRUE(wait([&] { return (got = postOf(s->storage, room, wire)) != nullptr; }));
    EXPECT_EQ(got->body(), std::optional<std::string>("two pictures"));
    const auto rows = s->storage.postAttachments(*got);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->index(), 0);
    EXPECT_EQ(rows[1]->index(), 1);
    EXPECT_EQ(rows[0]->fileId(), published[0]->fileId());
    EXPECT_EQ(rows[1]->fileId(), published[1]->fileId());
  }

  // An open poll.
  store::PollPayload poll{"Lunch?", {"pizza", "soup", "salad"}, std::nullopt, std::nullopt, true};
  vm_->publishPost(QString::fromStdString(room), "", {}, {}, poll);
  store::MessagePtr pollRow;
  ASSERT_TRUE(wait([&] {
    pollRow = newestPost(storage_, room);
    return pollRow && pollRow != mine && pollRow->messageId().has_value();
  }));
  const std::string pollWire = *pollRow->messageId();
  ASSERT_TRUE(wait([&] { return postOf(bob_.storage, room, pollWire) != nullptr; }));

  // Reactions and votes of the subscribers, and the own vote.
  ASSERT_TRUE(bob_.client->sendReaction(room, wire, "👍", false, false));
  ASSERT_TRUE(carol_.client->sendReaction(room, wire, "👍", false, false));
  ASSERT_TRUE(carol_.client->sendReaction(room, wire, "🔥", false, false));
  ASSERT_TRUE(bob_.client->sendVoteJSON(room, pollWire, {0}, true));
  ASSERT_TRUE(carol_.client->sendVoteJSON(room, pollWire, {2}, true));
  vm_->performPollAction(store::PollVote{2, false}, pollWire, QString::fromStdString(room),
                         groups_->reactions());
  // Everything reached the app once its events are stored here.
  ASSERT_TRUE(wait([&] {
    return storage_.events(store::TargetMessageId{wire}).size() == 3 &&
           storage_.events(store::TargetMessageId{pollWire}).size() == 3;
  }));

  // The counts of both posts come in one request.
  const std::size_t before = reactionRequests();
  groups_->reactions().want(room, wire, false);
  groups_->reactions().want(room, pollWire, false);
  clock_.advance(0.3);
  ASSERT_TRUE(wait([&] { return mine->reactionCountsJSON().has_value(); }));
  EXPECT_EQ(reactionRequests(), before + 1);
  EXPECT_EQ(store::storedReactionCounts(*mine),
            (std::map<std::string, std::int64_t>{{"👍", 2}, {"🔥", 1}}));
  EXPECT_TRUE(store::storedMyReactions(*mine).empty());

  // The open poll's tally and the own choice, from the stored vote events.
  std::vector<chat::rowfold::Vote> votes;
  for (const auto& e : storage_.events(store::TargetMessageId{pollWire})) {
    if (e->kind() == "vote") {
      votes.push_back(
          {e->senderKandroId(), chat::rowfold::decodeIntList(e->text()), e->timestamp()});
    }
  }
  const auto tally = chat::rowfold::tally(votes, 3, false, "alice");
  EXPECT_EQ(tally.counts, (std::vector<std::int64_t>{1, 0, 2}));
  EXPECT_EQ(tally.mine, std::vector<std::int64_t>{2});

  // An attachment downloads into the media folder under its file id.
  const store::AttachmentPtr first = published[0];
  ASSERT_TRUE(first->filePath());
  QFile::remove(QString::fromStdString(*first->filePath()));
  first->setFilePath(std::nullopt);
  vm_->downloadPostMedia(first->fileId());
  ASSERT_TRUE(wait([&] { return first->stateRaw() == "done"; }));
  const QString expected =
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(first->fileId()) + ".jpg";
  EXPECT_EQ(first->filePath(), std::optional<std::string>(expected.toStdString()));
  EXPECT_TRUE(QFile::exists(expected));

  // An edit adding one picture sends three records; the kept two carry
  // nothing of their first publication.
  std::vector<media::PostDraftFile> files;
  for (const auto& a : storage_.postAttachments(*mine)) {
    media::PostDraftFile kept;
    kept.kept = QString::fromStdString(a->fileId());
    files.push_back(kept);
  }
  files.push_back(picture("c.png", Qt::green));
  ASSERT_TRUE(vm_->postAttachmentsChanged(*mine, files));
  vm_->editPost(mine, chat::RichTextValue{"three pictures", {}}, files,
                QString::fromStdString(room));
  ASSERT_TRUE(wait([&] { return logHas("✓ post edited: 3 file(s)"); }))
      << vm_->connectError().toStdString();
  EXPECT_EQ(storage_.postAttachments(*mine).size(), 3u);
  EXPECT_EQ(mine->body(), std::optional<std::string>("three pictures"));

  store::MessagePtr bobs = postOf(bob_.storage, room, wire);
  ASSERT_TRUE(wait([&] { return bob_.storage.postAttachments(*bobs).size() == 3; }));
  EXPECT_EQ(bobs->body(), std::optional<std::string>("three pictures"));
  std::optional<json> media;
  for (const auto& e : bob_.storage.events(store::TargetMessageId{wire})) {
    if (e->kind() == "edit" && e->mediaJSON()) media = json::parse(*e->mediaJSON());
  }
  ASSERT_TRUE(media);
  ASSERT_EQ(media->size(), 3u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*media)[i]["file_id"], published[i]->fileId());
    for (const char* gone : {"expires_at", "store", "key", "name"}) {
      EXPECT_FALSE((*media)[i].contains(gone)) << gone;
    }
  }
}

TEST_F(ChannelPostsE2eTest, AnUploadTheServiceRefusesTakesThePostAway) {
  app::GroupOpPayload create("create", std::nullopt);
  create.type = "channel";
  create.name = "News";
  create.members = std::vector<std::string>{"bob"};
  const app::GroupOpPayload created = run(create);
  ASSERT_TRUE(created.succeeded()) << created.error.value_or("");
  const std::string room = created.roomId.value_or("");
  ASSERT_TRUE(wait([&] { return storage_.chat(room) != nullptr; }));

  service_->core().files().refuseUpload(2);
  vm_->publishPost(
      QString::fromStdString(room), "three", {},
      {picture("a.png", Qt::red), picture("b.png", Qt::blue), picture("c.png", Qt::green)},
      std::nullopt);
  store::MessagePtr row = newestPost(storage_, room);
  ASSERT_TRUE(row);
  EXPECT_EQ(storage_.postAttachments(*row).size(), 3u);
  ASSERT_TRUE(wait([&] { return newestPost(storage_, room) == nullptr; }));
  auto left = storage_.context().fetch<store::PostAttachment>();
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left->empty());
  EXPECT_EQ(vm_->connectError(), QString("A file of the post was not uploaded"));
  int failures = 0;
  for (const auto& line : chat::LogPanel::shared().lines()) {
    if (line.contains(QString::fromUtf8("] \u2717 "))) ++failures;
  }
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(logHas(QString::fromUtf8("\u2717 A file of the post was not uploaded")));
  EXPECT_EQ(newestPost(bob_.storage, room), nullptr);
}

}  // namespace
}  // namespace kandro::groups
