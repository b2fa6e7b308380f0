// What the desktop notifications of messages and calls say, whom a click
// opens, and what a ringing call's buttons do.
#include "app/root/desktop_notices.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/platform/push_notification_service.h"
#include "app/root/test_root_surfaces.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/chat_store.h"
#include "app/store/contact.h"
#include "app/store/storage_service.h"

namespace kandro::root {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using State = calls::CallSurface::State;

class DesktopNoticesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    context_ = *ctx;
    storage_.configure(context_);
    // Olga is a contact with a name; everyone else is known by their id.
    context_->insert(store::Contact::make(store::Uuid::random(), "olga", std::string("Olga"),
                                          std::string("Berg"), std::nullopt, std::nullopt,
                                          std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                          std::nullopt, store::now()));
    DesktopNotices::Deps deps;
    deps.post = [this](const app::DesktopNotice& n) { posted_.push_back(n); };
    deps.close = [this](const QString& tag) { closed_.push_back(tag); };
    deps.inFront = [this] { return inFront_; };
    deps.storage = &storage_;
    notices_ = std::make_unique<DesktopNotices>(std::move(deps));
  }

  store::MessagePtr row(const store::Chat& chat, Kind kind, const std::string& sender) {
    return store::KandroChatMessage::make(store::Uuid::random(), chat.id(), kind, sender, false,
                                          store::KandroChatMessage::FileState::idle, store::now());
  }
  // A row of `kind` with a body, a media type and a file name where given.
  store::MessagePtr row(const store::ChatPtr& chat, Kind kind, const char* sender, const char* body,
                        const char* mediaType = nullptr, const char* fileName = nullptr) {
    store::MessagePtr m = row(*chat, kind, sender);
    if (body) m->setBody(std::string(body));
    if (mediaType) m->setMediaType(std::string(mediaType));
    if (fileName) m->setFileName(std::string(fileName));
    return m;
  }

  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<DesktopNotices> notices_;
  std::vector<app::DesktopNotice> posted_;
  std::vector<QString> closed_;
  bool inFront_ = false;
};

TEST_F(DesktopNoticesTest, EachKindOfMessageSaysWhatItsChatRowSays) {
  store::ChatPtr direct = storage_.chats().ensureChat("alice");
  direct->setTitle("alice");
  store::ChatPtr group = storage_.chats().ensureRoomChat("g-team", store::ChatKind::group);
  group->setTitle("Team");
  store::ChatPtr channel = storage_.chats().ensureRoomChat("g-news", store::ChatKind::channel);
  channel->setTitle("News");

  struct Case {
    const char* name;
    store::ChatPtr chat;
    store::MessagePtr row;
    QString title, text, roomId;
  };
  const Case cases[] = {
      {"text", direct, row(direct, Kind::text, "alice", "Hello"), "alice", "Hello", ""},
      {"photo", direct, row(direct, Kind::media, "alice", nullptr, "photo"), "alice", "📷 Photo",
       ""},
      {"photo with a caption", direct, row(direct, Kind::media, "alice", "Dusk", "photo"), "alice",
       "📷 Dusk", ""},
      {"video", direct, row(direct, Kind::media, "alice", nullptr, "video"), "alice", "🎥 Video",
       ""},
      {"voice note", direct, row(direct, Kind::media, "alice", nullptr, "voice"), "alice",
       "🎤 Voice message", ""},
      {"video note", direct, row(direct, Kind::media, "alice", nullptr, "video_note"), "alice",
       "📹 Video message", ""},
      {"sticker", direct, row(direct, Kind::media, "alice", nullptr, "sticker"), "alice", "Sticker",
       ""},
      {"gif", direct, row(direct, Kind::media, "alice", nullptr, "gif"), "alice", "GIF", ""},
      {"file", direct, row(direct, Kind::fileNotif, "alice", nullptr, nullptr, "report.pdf"),
       "alice", "📎 report.pdf", ""},
      {"group text from a contact", group, row(group, Kind::text, "olga", "Lunch?"), "Team",
       "Olga Berg: Lunch?", "g-team"},
      {"group voice note", group, row(group, Kind::media, "ivan", nullptr, "voice"), "Team",
       "ivan: 🎤 Voice message", "g-team"},
      {"channel post", channel, row(channel, Kind::post, "olga", "Launch day"), "News",
       "Launch day", "g-news"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posted_.clear();
    notices_->messageArrived(*c.chat, *c.row);
    ASSERT_EQ(posted_.size(), 1u);
    const app::DesktopNotice& n = posted_[0];
    EXPECT_EQ(n.title, c.title);
    EXPECT_EQ(n.body, c.text);
    EXPECT_EQ(n.roomId, c.roomId);
    EXPECT_EQ(n.senderId, QString::fromStdString(c.row->senderKandroId()));
    EXPECT_EQ(n.category, "im.received");
    EXPECT_TRUE(n.actions.empty());
  }

  // Nothing while the app is in front, nor for a text without a body.
  posted_.clear();
  notices_->messageArrived(*direct, *row(*direct, Kind::text, "alice"));
  inFront_ = true;
  store::MessagePtr text = row(*direct, Kind::text, "alice");
  text->setBody(std::string("seen"));
  notices_->messageArrived(*direct, *text);
  EXPECT_TRUE(posted_.empty());
}

TEST_F(DesktopNoticesTest, ARingingCallCanBeAnsweredFromItsNotificationUntilItStops) {
  testing::FakeCallSurface call;
  notices_->followCalls(&call);
  call.setState(State::Incoming, "olga", "video");
  ASSERT_EQ(posted_.size(), 1u);
  const app::DesktopNotice ring = posted_[0];
  EXPECT_EQ(ring.title, "Olga Berg");
  EXPECT_EQ(ring.body, "Video call");
  EXPECT_EQ(ring.senderId, "olga");
  EXPECT_EQ(ring.category, "call.incoming");
  EXPECT_TRUE(ring.urgent);
  using Actions = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(ring.actions, (Actions{{"accept", "Accept"}, {"decline", "Decline"}}));
  ASSERT_FALSE(ring.tag.isEmpty());

  notices_->actionInvoked("another tag", "accept");
  EXPECT_TRUE(call.actions.isEmpty()) << "a button of another notification";
  notices_->actionInvoked(ring.tag, "accept");
  EXPECT_EQ(call.actions, QStringList{"answer"});

  // Answered, it stops ringing: the notification goes, and its buttons
  // answer nothing any more.
  call.setState(State::Connecting, "olga", "video");
  EXPECT_EQ(closed_, std::vector<QString>{ring.tag});
  notices_->actionInvoked(ring.tag, "decline");
  EXPECT_EQ(call.actions, QStringList{"answer"});

  // The next call has a notification of its own; Decline declines it.
  call.setState(State::Idle);
  call.setState(State::Incoming, "ivan", "audio");
  ASSERT_EQ(posted_.size(), 2u);
  EXPECT_EQ(posted_[1].title, "ivan");
  EXPECT_EQ(posted_[1].body, "Voice call");
  EXPECT_NE(posted_[1].tag, ring.tag);
  notices_->actionInvoked(ring.tag, "decline");
  EXPECT_EQ(call.actions, QStringList{"answer"}) << "the first call's button";
  notices_->actionInvoked(posted_[1].tag, "decline");
  EXPECT_EQ(call.actions, (QStringList{"answer", "decline"}));

  // Ringing while the app is in front: the window shows it, no notification.
  call.setState(State::Idle);
  inFront_ = true;
  call.setState(State::Incoming, "ivan", "audio");
  EXPECT_EQ(posted_.size(), 2u);
}

TEST_F(DesktopNoticesTest, AMissedCallIsNotifiedWithTheCallersName) {
  testing::FakeCallSurface call;
  notices_->followCalls(&call);
  emit call.callMissed("olga", "audio");
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].title, "Olga Berg");
  EXPECT_EQ(posted_[0].body, "Missed");
  EXPECT_EQ(posted_[0].senderId, "olga");
  EXPECT_EQ(posted_[0].category, "call.unanswered");
  EXPECT_TRUE(posted_[0].actions.empty());
  inFront_ = true;
  emit call.callMissed("ivan", "audio");
  EXPECT_EQ(posted_.size(), 1u);
}

}  // namespace
}  // namespace kandro::root
