// The open chat's screens on top of the app state's group service: the
// header's typing line and the paging of a room's older history.
#include <memory>
#include <string>
#include <vector>

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/chat/chatlist/chat_header_title_model.h"
#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/chat/messages/message_list_model.h"
#include "app/client/app_notifications.h"
#include "app/groups/group_service.h"
#include "app/state/manual_clock.h"

namespace kandro::groups {
namespace {

using nlohmann::json;

class GroupScreenWiringTest : public chat::testing::ChatVmTest {
 protected:
  void SetUp() override {
    ChatVmTest::SetUp();
    chat::testing::sessionOf(*vm_).setSelfId("me");
    host_ = std::make_unique<chat::testing::VmHost>(*vm_);
    auto service = std::make_unique<GroupService>(storage_, *clock_, notices_);
    groups_ = service.get();
    groups_->channel().setOperationSink(
        [this](const app::GroupOpPayload& p) -> std::optional<std::string> {
          sent_.push_back(p);
          return "r" + std::to_string(sent_.size());
        });
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.clock = clock_;
    options.groups = std::move(service);
    options.settingsFile = dir_.path() + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(*host_, std::move(options));
  }

  void TearDown() override {
    appVM_.reset();
    host_.reset();
    ChatVmTest::TearDown();
  }

  void notice(const json& doc) {
    auto decoded = app::decodeGroupNotice(doc.dump());
    ASSERT_TRUE(decoded.ok()) << doc.dump();
    groups_->receive(*decoded);
  }
  void answer(std::size_t n, json reply) {
    reply["op"] = sent_.at(n - 1).op;
    reply["req_id"] = "r" + std::to_string(n);
    notice({{"type", "result"}, {"result", reply}});
  }
  void typing(const std::string& room, const std::string& user, bool on = true) {
    json doc = {{"type", "typing"}, {"room", room}, {"user", user}};
    if (on) doc["state"] = "typing";
    notice(doc);
  }

  std::shared_ptr<state::testing::ManualClock> clock_ =
      std::make_shared<state::testing::ManualClock>(store::dateFromSeconds(1'700'000'000));
  std::unique_ptr<chat::testing::VmHost> host_;
  std::unique_ptr<state::AppViewModel> appVM_;
  GroupService* groups_ = nullptr;
  std::vector<app::GroupOpPayload> sent_;
};

TEST_F(GroupScreenWiringTest, HeaderShowsWhoTypesInItsRoom) {
  chat::ChatHeaderTitleModel header;
  header.setAppViewModel(appVM_.get());
  header.setProperty("peer", "g-1");
  header.setProperty("isRoom", true);
  header.setProperty("roomLine", "3 members");
  QSignalSpy changes(&header, &chat::ChatHeaderTitleModel::changed);
  EXPECT_EQ(header.statusText(), "3 members");
  EXPECT_FALSE(header.statusActive());

  typing("g-2", "ann");
  EXPECT_EQ(changes.count(), 0) << "another room's typing redraws nothing";
  EXPECT_EQ(header.statusText(), "3 members");

  typing("g-1", "bob");
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(header.statusText(), QString::fromUtf8("bob is typing\u2026"));
  EXPECT_TRUE(header.statusActive());
  EXPECT_EQ(header.statusName(), "chatDetail.roomStatus");

  // The screen names the typists.
  QJSEngine engine;
  header.setProperty("typingName",
                     QVariant::fromValue(engine.evaluate("(function (id) { return id === 'bob' ? "
                                                         "'Bob B.' : undefined; })")));
  typing("g-1", "carol");
  EXPECT_EQ(header.statusText(), QString::fromUtf8("Bob B. and carol are typing\u2026"));

  typing("g-1", "bob", false);
  typing("g-1", "carol", false);
  EXPECT_EQ(header.statusText(), "3 members");
  EXPECT_FALSE(header.statusActive());

  // Typing passes after 6 seconds without a new signal.
  typing("g-1", "dave");
  EXPECT_TRUE(header.statusActive());
  clock_->advance(6.1);
  EXPECT_EQ(header.statusText(), "3 members");

  // A direct chat never shows a room's typing line.
  header.setProperty("isRoom", false);
  header.setProperty("peer", "g-1");
  typing("g-1", "dave");
  EXPECT_NE(header.statusName(), "chatDetail.roomStatus");
}

TEST_F(GroupScreenWiringTest, OlderHistoryOfARoomComesFromTheGroupService) {
  store::ChatPtr chat = storage_.chats().ensureRoomChat("g-1", store::ChatKind::group);
  for (int i = 0; i < 5; ++i) {
    auto m = store::KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                            store::KandroChatMessage::MessageKind::text, "bob",
                                            false, store::KandroChatMessage::FileState::idle,
                                            store::dateFromSeconds(1'600'000'000 + i));
    m->setMessageId("w" + std::to_string(i));
    m->setBody("m" + std::to_string(i));
    context_->insert(m);
  }
  chat::MessageListModel model;
  chat::MessageSection::TimePoint now{};
  model.sources().setStorage(&storage_);
  model.sources().setClock([&now] { return now; });
  model.setChatViewModel(vm_.get());
  model.setAppViewModel(appVM_.get());
  model.setChatId(QString::fromStdString(chat->id().toString()));
  ASSERT_EQ(model.count(), 5);

  now += std::chrono::milliseconds(800);
  model.loadOlder();
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "history");
  EXPECT_EQ(sent_[0].roomId, "g-1");
  EXPECT_EQ(sent_[0].limit, 50);
  EXPECT_TRUE(model.loadingOlder());
  answer(1, {{"ok", true}, {"more", true}, {"before", {{"seq", 3}, {"stream_created", 9}}}});
  EXPECT_FALSE(model.loadingOlder());

  // The next page starts before the cursor of the last reply.
  now += std::chrono::milliseconds(800);
  model.loadOlder();
  ASSERT_EQ(sent_.size(), 2u);
  ASSERT_TRUE(sent_[1].before);
  EXPECT_EQ(sent_[1].before->seq, 3u);
  answer(2, {{"ok", true}});
  EXPECT_EQ(chat->historyDone(), true);
  now += std::chrono::milliseconds(800);
  model.loadOlder();
  EXPECT_EQ(sent_.size(), 2u) << "a complete history asks no more";

  // A loader the wiring hands in stays, whatever the app state.
  std::vector<std::string> asked;
  chat::MessageListModel other;
  other.history().setLoader([&](const std::string& room, std::function<void()> done) {
    asked.push_back(room);
    done();
  });
  other.setAppViewModel(appVM_.get());
  chat->setHistoryDone(std::nullopt);
  other.sources().setStorage(&storage_);
  other.sources().setClock([&now] { return now; });
  other.setChatViewModel(vm_.get());
  other.setChatId(QString::fromStdString(chat->id().toString()));
  now += std::chrono::milliseconds(800);
  other.loadOlder();
  EXPECT_EQ(asked, std::vector<std::string>{"g-1"});
  EXPECT_EQ(sent_.size(), 2u);
}

}  // namespace
}  // namespace kandro::groups
