// Channel posts end to end: the app owns a channel on the loopback service,
// bob and carol subscribe (group_app_e2e_fixture.h).
// Pictures and a poll are published, reacted to and voted on, the counts come
// back in one request, an attachment is downloaded into the media folder and
// an edit adds a picture.
#include <QFile>

#include "app/chat/history/row_folds.h"
#include "app/groups/channel_reactions.h"
#include "app/groups/group_app_e2e_fixture.h"
#include "app/media/prep/media_folders.h"
#include "app/store/post_records.h"
#include "testing/service/file_routes.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupAppE2eFixture;
using testing::Subscriber;
using testing::wait;
using ChannelPostsE2eTest = GroupAppE2eFixture;

TEST_F(ChannelPostsE2eTest, PicturesAndAPollAreSeenCountedDownloadedAndEdited) {
  const std::string room = createNews();
  ASSERT_FALSE(room.empty());
  ASSERT_FALSE(HasFailure());

  // A text with two pictures.
  vm_->posts().publish(QString::fromStdString(room), "two pictures", {},
                       {picture("a.png", Qt::red), picture("b.png", Qt::blue)}, std::nullopt);
  store::MessagePtr mine = newestPost(storage_, room);
  ASSERT_TRUE(mine);
  ASSERT_TRUE(wait([&] { return mine->messageId().has_value(); }))
      << vm_->session().connectError().toStdString();
  const std::string wire = *mine->messageId();
  // The service's receipt ends the pending mark.
  ASSERT_TRUE(wait([&] { return !mine->pendingSince() && mine->seq(); }));
  const auto published = storage_.posts().postAttachments(*mine);
  ASSERT_EQ(published.size(), 2u);

  for (Subscriber* s : {&bob_, &carol_}) {
    store::MessagePtr got;
    ASSERT_TRUE(wait([&] { return (got = postOf(s->storage, room, wire)) != nullptr; }));
    EXPECT_EQ(got->body(), std::optional<std::string>("two pictures"));
    const auto rows = s->storage.posts().postAttachments(*got);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->index(), 0);
    EXPECT_EQ(rows[1]->index(), 1);
    EXPECT_EQ(rows[0]->fileId(), published[0]->fileId());
    EXPECT_EQ(rows[1]->fileId(), published[1]->fileId());
  }

  // An open poll.
  store::PollPayload poll{"Lunch?", {"pizza", "soup", "salad"}, std::nullopt, std::nullopt, true};
  vm_->posts().publish(QString::fromStdString(room), "", {}, {}, poll);
  store::MessagePtr pollRow;
  ASSERT_TRUE(wait([&] {
    pollRow = newestPost(storage_, room);
    return pollRow && pollRow != mine && pollRow->messageId().has_value();
  }));
  const std::string pollWire = *pollRow->messageId();
  ASSERT_TRUE(wait([&] { return postOf(bob_.storage, room, pollWire) != nullptr; }));

  // Reactions and votes of the subscribers, and the own vote.
  ASSERT_TRUE(bob_.client->messages().sendReaction(room, wire, "👍", false, false));
  ASSERT_TRUE(carol_.client->messages().sendReaction(room, wire, "👍", false, false));
  ASSERT_TRUE(carol_.client->messages().sendReaction(room, wire, "🔥", false, false));
  ASSERT_TRUE(bob_.client->groups().sendVoteJSON(room, pollWire, {0}, true));
  ASSERT_TRUE(carol_.client->groups().sendVoteJSON(room, pollWire, {2}, true));
  vm_->posts().performPollAction(store::PollVote{2, false}, pollWire, QString::fromStdString(room),
                                 groups_->reactions());
  // Everything reached the app once its events are stored here.
  ASSERT_TRUE(wait([&] {
    return storage_.events().events(store::TargetMessageId{wire}).size() == 3 &&
           storage_.events().events(store::TargetMessageId{pollWire}).size() == 3;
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
  for (const auto& e : storage_.events().events(store::TargetMessageId{pollWire})) {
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
  vm_->posts().downloadMedia(first->fileId());
  ASSERT_TRUE(wait([&] { return first->stateRaw() == "done"; }));
  const QString expected =
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(first->fileId()) + ".jpg";
  EXPECT_EQ(first->filePath(), std::optional<std::string>(expected.toStdString()));
  EXPECT_TRUE(QFile::exists(expected));

  // An edit adding one picture sends three records; the kept two carry
  // nothing of their first publication.
  std::vector<media::PostDraftFile> files;
  for (const auto& a : storage_.posts().postAttachments(*mine)) {
    media::PostDraftFile kept;
    kept.kept = QString::fromStdString(a->fileId());
    files.push_back(kept);
  }
  files.push_back(picture("c.png", Qt::green));
  ASSERT_TRUE(vm_->posts().attachmentsChanged(*mine, files));
  vm_->posts().edit(mine, chat::RichTextValue{"three pictures", {}}, files,
                    QString::fromStdString(room));
  ASSERT_TRUE(wait([&] { return logHas("✓ post edited: 3 file(s)"); }))
      << vm_->session().connectError().toStdString();
  EXPECT_EQ(storage_.posts().postAttachments(*mine).size(), 3u);
  EXPECT_EQ(mine->body(), std::optional<std::string>("three pictures"));

  store::MessagePtr bobs = postOf(bob_.storage, room, wire);
  ASSERT_TRUE(wait([&] { return bob_.storage.posts().postAttachments(*bobs).size() == 3; }));
  EXPECT_EQ(bobs->body(), std::optional<std::string>("three pictures"));
  std::optional<json> media;
  for (const auto& e : bob_.storage.events().events(store::TargetMessageId{wire})) {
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
  ASSERT_TRUE(wait([&] { return storage_.chats().chat(room) != nullptr; }));

  service_->core().files().refuseUpload(2);
  vm_->posts().publish(
      QString::fromStdString(room), "three", {},
      {picture("a.png", Qt::red), picture("b.png", Qt::blue), picture("c.png", Qt::green)},
      std::nullopt);
  store::MessagePtr row = newestPost(storage_, room);
  ASSERT_TRUE(row);
  EXPECT_EQ(storage_.posts().postAttachments(*row).size(), 3u);
  ASSERT_TRUE(wait([&] { return newestPost(storage_, room) == nullptr; }));
  auto left = storage_.context().fetch<store::PostAttachment>();
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left->empty());
  EXPECT_EQ(vm_->session().connectError(), QString("A file of the post was not uploaded"));
  int failures = 0;
  for (const auto& line : activityLog_.lines()) {
    if (line.contains(QString::fromUtf8("] \u2717 "))) ++failures;
  }
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(logHas(QString::fromUtf8("\u2717 A file of the post was not uploaded")));
  EXPECT_EQ(newestPost(bob_.storage, room), nullptr);
}

}  // namespace
}  // namespace kandro::groups
