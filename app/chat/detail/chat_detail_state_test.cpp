#include "app/chat/detail/chat_detail_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/screen_test_fakes.h"
#include "app/chat/reaction_panel.h"
#include "app/client/app_notifications.h"
#include "app/client/app_paths.h"
#include "app/client/connection_rules.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/library/media_library.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/app_state_test_support.h"
#include "app/store/post_records.h"

namespace kandro::chat {
namespace {

using testing::ScriptedEncryption;

using store::UIChatMessage;

// The real app state and chat view model over a store in a temporary folder,
// with the delayed steps of the screen held until the test runs them.
class ChatDetailStateTest : public state::testing::AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    ChatViewModelDeps deps;
    deps.storage = &s();
    chatVM_ = testing::makeChatWithSession(std::move(deps));
    chat::testing::sessionOf(*chatVM_).setSelfId("me");
  }

  void TearDown() override {
    chatVM_.reset();
    AppStateTest::TearDown();
  }

  store::ChatPtr addChat(const std::string& peer, std::int64_t unread = 0) {
    auto chat = s().ensureChat(peer);
    chat->setUnreadCount(unread);
    EXPECT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    return chat;
  }

  std::unique_ptr<ChatDetailState> screenFor(const store::Chat& chat) {
    auto screen = std::make_unique<ChatDetailState>();
    screen->setScheduler([this](std::chrono::milliseconds delay, std::function<void()> block) {
      delayed_.push_back({delay, std::move(block)});
    });
    screen->setStorage(&s());
    screen->setChatViewModel(chatVM_.get());
    screen->setAppViewModel(vm_.get());
    screen->setChatId(idText(chat));
    return screen;
  }

  void runDelayed() {
    auto blocks = std::move(delayed_);
    delayed_.clear();
    for (auto& [delay, block] : blocks) block();
  }

  static UIChatMessage textRow(const std::string& sender, const std::string& body) {
    UIChatMessage row;
    row.id = store::Uuid::random();
    row.kind = UIChatMessage::Text{sender, body};
    return row;
  }

  chat::testing::TestActivityLog activityLog_;
  std::unique_ptr<ChatViewModel> chatVM_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed_;
};

// Links of messages that lead to the join screen: the service's own
// invitation path only.
TEST(ChatDetailLinksTest, OnlyTheServicesInvitationLinksAreGroupLinks) {
  const QString host = app::serviceHost();
  struct Case {
    const char* name;
    QString url;
    bool want;
  };
  const std::array<Case, 6> cases{{
      {"invitation", "https://" + host + "/g/g-1?i=abc", true},
      {"host in capitals", "https://" + host.toUpper() + "/g/g-1", true},
      {"path alone", "https://" + host + "/g/", false},
      {"plain http", "http://" + host + "/g/g-1", false},
      {"other host", "https://example.org/g/g-1", false},
      {"host as a prefix of another", "https://" + host + ".example.org/g/g-1", false},
  }};
  ChatDetailState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state.isGroupLink(c.url), c.want);
  }
}

// Only web links leave the app; a peer's text never reaches a file or a
// local scheme handler.
TEST(ChatDetailLinksTest, OnlyWebLinksOpenInTheSystem) {
  struct Case {
    const char* name;
    QString url;
    bool want;
  };
  const std::array<Case, 9> cases{{
      {"https", "https://example.org/page", true},
      {"http in capitals", "HTTP://example.org", true},
      {"file", "file:///etc/passwd", false},
      {"file with a host", "file://host/share/x", false},
      {"custom scheme", "kandro-open://do?x=1", false},
      {"javascript", "javascript:alert(1)", false},
      {"mailto", "mailto:bob@example.org", false},
      {"no host", "https:///path", false},
      {"not a url", "https://exa mple.org", false},
  }};
  ChatDetailState state;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state.opensExternally(c.url), c.want);
  }
}

TEST_F(ChatDetailStateTest, OpeningTargetsTheChatShowsItAndMarksItReadOnce) {
  auto chat = addChat("alice", 3);
  auto screen = screenFor(*chat);
  ASSERT_TRUE(screen->hasChat());
  EXPECT_FALSE(screen->onScreen());
  QSignalSpy chats(vm_.get(), &state::AppViewModel::chatsChanged);

  screen->open();
  EXPECT_TRUE(screen->onScreen());
  EXPECT_EQ(chatVM_->target(), "alice");
  EXPECT_EQ(vm_->screen().visibleChatId(), chat->id());
  EXPECT_EQ(chat->unreadCount(), 0);
  drain();
  EXPECT_EQ(chats.count(), 1);
  EXPECT_FALSE(ctx().hasChanges());

  // A second visit with nothing unread publishes nothing.
  screen->leave();
  screen->open();
  drain();
  EXPECT_EQ(chats.count(), 1);
}

TEST_F(ChatDetailStateTest, LeavingClearsTheVisibleChatOnlyWhileItIsThisOne) {
  auto a = addChat("alice");
  auto b = addChat("bob");
  auto screenA = screenFor(*a);
  auto screenB = screenFor(*b);
  screenA->open();
  // The next chat's screen opens before the previous one goes.
  screenB->open();
  screenA->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), b->id());
  EXPECT_FALSE(screenA->onScreen());
  screenB->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
}

TEST_F(ChatDetailStateTest, OlderPagesAreArmedAfterTheDelayEvenWhenLeftBefore) {
  auto chat = addChat("alice");
  auto screen = screenFor(*chat);
  screen->open();
  EXPECT_FALSE(screen->olderArmed());
  ASSERT_EQ(delayed_.size(), 1u);
  EXPECT_EQ(delayed_[0].first, std::chrono::milliseconds(800));
  screen->leave();
  runDelayed();
  EXPECT_TRUE(screen->olderArmed());

  // Opening again disarms until the next delay has passed.
  screen->open();
  EXPECT_FALSE(screen->olderArmed());
  EXPECT_FALSE(screen->openedAtNewest());
  // The screen may be gone by the time the delay ends.
  screen.reset();
  runDelayed();
}

TEST_F(ChatDetailStateTest, StoredMessageChangesOfThisChatRefreshOnlyWhileShown) {
  auto chat = addChat("alice");
  auto other = addChat("bob");
  auto screen = screenFor(*chat);
  QSignalSpy refresh(screen.get(), &ChatDetailState::refreshTriggerChanged);
  auto& bus = app::AppNotifications::instance();

  screen->open();
  ASSERT_EQ(refresh.count(), 1);
  const QString opened = screen->refreshTrigger();

  struct Case {
    const char* name;
    QString chatId;
    bool refreshes;
  };
  const std::array cases = {
      Case{"another chat", idText(*other), false},
      Case{"not an id", QStringLiteral("alice"), false},
      Case{"empty", QString(), false},
      Case{"this chat", idText(*chat), true},
      Case{"this chat in upper case", idText(*chat).toUpper(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = refresh.count();
    emit bus.chatMessagesUpdated(c.chatId);
    EXPECT_EQ(refresh.count() - before, c.refreshes ? 1 : 0);
  }
  EXPECT_NE(screen->refreshTrigger(), opened);

  screen->leave();
  const int left = refresh.count();
  emit bus.chatMessagesUpdated(idText(*chat));
  EXPECT_EQ(refresh.count(), left);
}

TEST_F(ChatDetailStateTest, OpeningDropsOwnPendingRowsAndLeavingEmptiesTheRows) {
  auto chat = addChat("alice");
  UIChatMessage ownMedia;
  ownMedia.id = store::Uuid::random();
  UIChatMessage::MediaInfo info;
  info.sender = "me";
  info.isOutgoing = true;
  ownMedia.kind = UIChatMessage::Media{info};
  UIChatMessage ownFile;
  ownFile.id = store::Uuid::random();
  ownFile.kind =
      UIChatMessage::FileNotif{"f1", "a.txt", 4, "alice-me", store::FileState::idle, std::nullopt};
  UIChatMessage system;
  system.id = store::Uuid::random();
  system.kind = UIChatMessage::System{"joined"};
  const auto peerText = textRow("alice", "hi");
  chat::testing::sessionOf(*chatVM_).setSelfId("alice-me");
  chatVM_->setMessages({textRow("alice-me", "own"), ownMedia, peerText, ownFile,
                        textRow("alice-not-me", "x"), system, textRow("me", "literal own")});

  auto screen = screenFor(*chat);
  screen->open();
  const auto& rows = chatVM_->messages();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, ownMedia.id);
  EXPECT_EQ(rows[1].id, peerText.id);
  EXPECT_EQ(std::get<UIChatMessage::Text>(rows[2].kind).sender, "alice-not-me");
  EXPECT_EQ(rows[3].id, system.id);

  screen->selection()->setSelecting(true);
  screen->leave();
  EXPECT_TRUE(chatVM_->messages().empty());
  EXPECT_FALSE(screen->selection()->isSelecting());
  EXPECT_TRUE(screen->selection()->selectedMessageIds().isEmpty());
}

TEST_F(ChatDetailStateTest, PresenceIsPolledWhileShownAndStoppedOnLeaving) {
  auto chat = addChat("alice");
  auto screen = screenFor(*chat);
  screen->open();
  ASSERT_EQ(client_->presenceQueries.size(), 1u);
  EXPECT_EQ(client_->presenceQueries[0].first, "alice");
  clock_->advance(61);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
  screen->leave();
  clock_->advance(180);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
}

TEST_F(ChatDetailStateTest, TypingSignalsGoToDirectChatsAndGroupsButNeverToChannels) {
  struct Case {
    const char* name;
    store::ChatPtr chat;
    bool sendsTyping;
  };
  const std::array cases = {
      Case{"direct chat", addChat("alice"), true},
      Case{"group", s().ensureRoomChat("g-group", store::ChatKind::group), true},
      Case{"channel", s().ensureRoomChat("g-channel", store::ChatKind::channel), false},
  };
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client_->typing.clear();
    auto screen = screenFor(*c.chat);
    screen->open();
    screen->composerTextChanged("h");
    if (!c.sendsTyping) {
      EXPECT_TRUE(client_->typing.empty());
      continue;
    }
    ASSERT_EQ(client_->typing.size(), 1u);
    EXPECT_EQ(client_->typing[0].peer, c.chat->peerKandroId());
    EXPECT_EQ(client_->typing[0].code, 1);
    // Clearing the text ends the indication at once.
    screen->composerTextChanged("");
    ASSERT_EQ(client_->typing.size(), 2u);
    EXPECT_EQ(client_->typing[1].code, 0);
    screen->leave();
  }
}

// A peer the profile store learns is deleted: the header takes the store's
// title and loses its mark and actions; other chats stay as they were. (While
// connected the deleted-account line takes the composer's place: the rule's
// own table covers it.)
TEST(ChatDetailLibraryTest, MenuSavesKeepOneCopyOfTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString gif = dir.filePath("dance.gif");
  {
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a not really a picture");
  }
  ChatDetailState state;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<bool> outcomes;
  state.onLibrarySaved = [&](bool saved) {
    std::lock_guard lk(mu);
    outcomes.push_back(saved);
    cv.notify_all();
  };
  const auto waitFor = [&](size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return outcomes.size() >= n; });
  };
  state.saveToGIFs(gif);
  ASSERT_TRUE(waitFor(1));
  state.saveToGIFs(gif);
  ASSERT_TRUE(waitFor(2));
  state.saveToStickers(gif);
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(QDir(library::savedGIFFolder()).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(QDir(library::savedStickerFolder()).entryList(QDir::Files).size(), 1);
  state.saveToGIFs("");  // nothing to save: no work
  EXPECT_EQ(outcomes.size(), 3u);
}

// Recording a note tells the peer what is recorded (2 voice, 3 video note,
// as the typing codes go) until it stops (0); rooms hear nothing.
TEST_F(ChatDetailStateTest, RecordingANoteIsSignalledToThePeerUntilItStops) {
  auto chat = addChat("bob");
  auto room = s().ensureRoomChat("g-group", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*chat);
  screen->open();
  const auto codes = [&] {
    std::vector<int> out;
    for (const auto& t : client_->typing) out.push_back(t.code);
    return out;
  };
  client_->typing.clear();
  screen->recordingChanged(true, "voice");
  screen->recordingChanged(false, "voice");
  screen->recordingChanged(true, "videoNote");
  screen->recordingChanged(true, "anything else");
  screen->recordingChanged(false, "videoNote");
  EXPECT_EQ(codes(), (std::vector<int>{2, 0, 3, 3, 0}));
  ASSERT_FALSE(client_->typing.empty());
  EXPECT_EQ(client_->typing[0].peer, "bob");
  screen->leave();

  client_->typing.clear();
  auto roomScreen = screenFor(*room);
  roomScreen->open();
  roomScreen->recordingChanged(true, "voice");
  roomScreen->recordingChanged(false, "voice");
  EXPECT_TRUE(client_->typing.empty());
  roomScreen->leave();
}

TEST_F(ChatDetailStateTest, ANewChatIdStartsFromTheInitialState) {
  auto a = addChat("alice");
  auto b = addChat("bob");
  auto screen = screenFor(*a);
  screen->open();
  runDelayed();
  screen->setOpenedAtNewest(true);
  screen->setEndInSight(true);
  screen->selection()->setSelecting(true);
  screen->setChatId(idText(*b));
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
  EXPECT_EQ(screen->header()->title(), QString::fromStdString(b->title()));
  EXPECT_FALSE(screen->onScreen());
  EXPECT_FALSE(screen->olderArmed());
  EXPECT_FALSE(screen->openedAtNewest());
  EXPECT_FALSE(screen->endInSight());
  EXPECT_FALSE(screen->selection()->isSelecting());
  EXPECT_TRUE(screen->draft()->sendPickedAsMedia());
  EXPECT_TRUE(screen->notices()->unknownSenderWelcome());
}

TEST_F(ChatDetailStateTest, TheChatRecordDecidesTheRowFlagsAndTheBottomArea) {
  auto room = s().ensureRoomChat("g-room", store::ChatKind::channel);
  room->setGroupRole("owner");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*room);
  EXPECT_EQ(screen->kind(), "channel");
  EXPECT_TRUE(screen->managesChannel());
  EXPECT_TRUE(screen->reactable());
  EXPECT_FALSE(screen->selectable());
  // Disconnected and live: nothing under the list.
  EXPECT_EQ(screen->bottomArea(), "none");

  // The user leaves the channel: the change reaches the screen through the
  // app state's chat list.
  QSignalSpy flags(screen.get(), &ChatDetailState::rowContextChanged);
  room->setGroupState("left");
  vm_->reloadChats();
  EXPECT_GE(flags.count(), 1);
  EXPECT_FALSE(screen->managesChannel());
  EXPECT_FALSE(screen->reactable());
  EXPECT_EQ(screen->groupState(), "left");
  EXPECT_EQ(screen->bottomArea(), "closedRoom");
}

// Every reaction the user picks teaches the quick panel, also one that is
// not sent: a fourth own reaction on a channel post, or one with no client.
TEST_F(ChatDetailStateTest, EveryReactionTeachesThePanelEvenOneThatIsNotSent) {
  const std::string fire = "\U0001F525", thumbs = "\U0001F44D";
  auto channel = s().ensureRoomChat("g-news", store::ChatKind::channel);
  auto post = store::KandroChatMessage::make(
      store::Uuid::random(), channel->id(), store::KandroChatMessage::MessageKind::post, "bob",
      false, store::KandroChatMessage::FileState::idle, store::now());
  post->setMessageId(std::string("p1"));
  post->setMyReactionsJSON(std::string(R"(["\u2764\ufe0f","\ud83d\ude02","\ud83d\ude2e"])"));
  (void)s().insertMessage(post, *channel, true);
  auto direct = addChat("bob");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  app::openUserSettings()->remove(MessageReactions::kUsesKey);

  struct Case {
    const char* name;
    store::ChatPtr chat;
    std::string emoji;
    std::int64_t uses;
  };
  const std::array<Case, 3> cases{{
      {"a fourth reaction on a channel post", channel, fire, 1},
      {"the same again", channel, fire, 2},
      {"a direct chat without a client", direct, thumbs, 1},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = screenFor(*c.chat);
    screen->react(QString::fromStdString(c.emoji), "p1");
    const auto settings = app::openUserSettings();
    EXPECT_EQ(MessageReactions::uses(*settings)[c.emoji], c.uses);
    const auto panel = MessageReactions::panel(*settings);
    EXPECT_NE(std::find(panel.begin(), panel.end(), c.emoji), panel.end());
  }
  // The post keeps its three own reactions.
  EXPECT_EQ(store::storedMyReactions(*post).size(), 3u);
}

// The bar under the list follows this device's and the peer's encryption
// states as they are reported, without the chat being opened again.
TEST_F(ChatDetailStateTest, TheLinkBarFollowsTheDeviceAndPeerStates) {
  struct Case {
    const char* name;
    const char* device;
    std::optional<std::string> peer;
    const char* bar;
  };
  const std::array cases = {
      Case{"device to link, peer encrypts", "needs_link", "encrypted", "linkDevice"},
      Case{"working device", "ready", "encrypted", "composer"},
      Case{"peer in the clear", "needs_link", "clear", "composer"},
      Case{"peer not known", "needs_link", std::nullopt, "composer"},
      Case{"peer's keys gone", "needs_link", "gone", "peerKeysGone"},
      Case{"state text in another case", "Needs_Link", "encrypted", "composer"},
  };
  auto chat = addChat("alice");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto encryption = std::make_shared<ScriptedEncryption>();
    auto screen = screenFor(*chat);
    screen->setEncryption(encryption);
    EXPECT_EQ(screen->bottomBar(), "composer");
    QSignalSpy bottom(screen.get(), &ChatDetailState::bottomChanged);
    encryption->report(c.device);
    if (c.peer) encryption->setPeer("alice", *c.peer);
    EXPECT_EQ(screen->bottomBar(), c.bar);
    EXPECT_EQ(bottom.count(), QString(c.bar) == "composer" ? 0 : 1);
  }

  // A device that finishes linking gets the composer back at once.
  auto encryption = std::make_shared<ScriptedEncryption>();
  encryption->device = "needs_link";
  encryption->peers["alice"] = "encrypted";
  auto screen = screenFor(*chat);
  screen->setEncryption(encryption);
  EXPECT_EQ(screen->bottomBar(), "linkDevice");
  encryption->report("ready");
  EXPECT_EQ(screen->bottomBar(), "composer");

  // Rooms never get the bar, whatever peer id they carry.
  auto room = s().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  encryption->peers[room->peerKandroId()] = "encrypted";
  encryption->report("needs_link");
  auto roomScreen = screenFor(*room);
  roomScreen->setEncryption(encryption);
  EXPECT_EQ(roomScreen->bottomBar(), "composer");
}

// A blocked peer's chat shows the unblock bar, before the device-link bar
// and the keys-gone line; the composer comes back as soon as the list lets
// the peer go. Rooms never get the bar, even with their id in the list.
TEST_F(ChatDetailStateTest, TheUnblockBarFollowsTheBlockList) {
  QTemporaryDir dir;
  contacts::BlockList blocks([path = dir.filePath("blocks.ini")] {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
  });
  blocks.load(nullptr, "me");
  auto chat = addChat("alice");
  auto encryption = std::make_shared<ScriptedEncryption>();
  auto screen = screenFor(*chat);
  screen->setEncryption(encryption);
  screen->setBlockList(&blocks);
  EXPECT_EQ(screen->bottomBar(), "composer");

  QSignalSpy bottom(screen.get(), &ChatDetailState::bottomChanged);
  blocks.setBlocked("alice", true);
  EXPECT_EQ(screen->bottomBar(), "unblock");
  EXPECT_EQ(bottom.count(), 1);
  encryption->report("needs_link");
  encryption->setPeer("alice", "encrypted");
  EXPECT_EQ(screen->bottomBar(), "unblock");
  encryption->setPeer("alice", "gone");
  EXPECT_EQ(screen->bottomBar(), "unblock");
  // Without a client the bar's button asks nothing and changes nothing.
  screen->unblockPeer();
  EXPECT_EQ(screen->bottomBar(), "unblock");
  blocks.setBlocked("alice", false);
  EXPECT_EQ(screen->bottomBar(), "peerKeysGone");
  encryption->setPeer("alice", "clear");
  EXPECT_EQ(screen->bottomBar(), "composer");

  auto room = s().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  blocks.setBlocked(QString::fromStdString(room->peerKandroId()), true);
  auto roomScreen = screenFor(*room);
  roomScreen->setBlockList(&blocks);
  EXPECT_EQ(roomScreen->bottomBar(), "composer");
}

// A shown direct chat asks for its peer's state when it opens and again
// when this device's state text changes, not for a repeated report of the
// same text, and not while hidden or for rooms.
TEST_F(ChatDetailStateTest, AShownDirectChatAsksForThePeerStateOnEachNewDeviceState) {
  auto chat = addChat("alice");
  auto encryption = std::make_shared<ScriptedEncryption>();
  auto screen = screenFor(*chat);
  screen->setEncryption(encryption);
  encryption->report("starting");
  EXPECT_TRUE(encryption->refreshed.empty());

  screen->open();
  EXPECT_EQ(encryption->refreshed, std::vector<std::string>{"alice"});
  encryption->report("starting");
  EXPECT_EQ(encryption->refreshed.size(), 1u);
  encryption->report("needs_link");
  encryption->report("ready");
  EXPECT_EQ(encryption->refreshed, (std::vector<std::string>{"alice", "alice", "alice"}));

  screen->leave();
  encryption->report("needs_link");
  EXPECT_EQ(encryption->refreshed.size(), 3u);

  auto room = s().ensureRoomChat("g-room", store::ChatKind::group);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto roomEncryption = std::make_shared<ScriptedEncryption>();
  auto roomScreen = screenFor(*room);
  roomScreen->setEncryption(roomEncryption);
  roomScreen->open();
  roomEncryption->report("ready");
  EXPECT_TRUE(roomEncryption->refreshed.empty());
  roomScreen->leave();
}

TEST_F(ChatDetailStateTest, AChatThatReachesTheListAfterOpeningIsOpenedThen) {
  auto chat = s().ensureChat("carol");
  chat->setUnreadCount(2);
  ASSERT_TRUE(ctx().save().ok());
  auto screen = screenFor(*chat);
  screen->open();
  EXPECT_FALSE(screen->hasChat());
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
  vm_->reloadChats();
  EXPECT_TRUE(screen->hasChat());
  EXPECT_EQ(chatVM_->target(), "carol");
  EXPECT_EQ(vm_->screen().visibleChatId(), chat->id());
  EXPECT_EQ(chat->unreadCount(), 0);
}

TEST_F(ChatDetailStateTest, UnknownChatOrViewModelsLeaveTheScreenEmpty) {
  auto screen = std::make_unique<ChatDetailState>();
  screen->setStorage(&s());
  // QML hands the view models over through the meta-object, which refuses
  // anything but a chat view model.
  QObject other;
  EXPECT_FALSE(screen->setProperty("chatViewModel", QVariant::fromValue(&other)));
  screen->setAppViewModel(vm_.get());
  screen->setChatId(QString::fromStdString(store::Uuid::random().toString()));
  EXPECT_EQ(screen->chatViewModel(), nullptr);
  EXPECT_FALSE(screen->hasChat());
  screen->open();
  screen->leave();
  EXPECT_EQ(vm_->screen().visibleChatId(), std::nullopt);
}

TEST_F(ChatDetailStateTest, ChatDeletedElsewhereClosesOnlyItsOwnScreen) {
  auto chat = addChat("bob");
  auto screen = screenFor(*chat);
  screen->open();
  QSignalSpy dismissed(screen.get(), &ChatDetailState::dismissRequested);
  emit app::AppNotifications::instance().chatDeleted(
      QString::fromStdString(store::Uuid::random().toString()));
  emit app::AppNotifications::instance().chatDeleted("not a uuid");
  EXPECT_EQ(dismissed.count(), 0);
  emit app::AppNotifications::instance().chatDeleted(idText(*chat));
  EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(ChatDetailStateTest, ShowChatRefreshesItsOwnRowsAndContactsReloadTheRecord) {
  auto chat = addChat("bob");
  auto screen = screenFor(*chat);
  screen->open();
  QSignalSpy refreshed(screen.get(), &ChatDetailState::refreshTriggerChanged);
  emit app::AppNotifications::instance().showChat(
      QString::fromStdString(store::Uuid::random().toString()));
  EXPECT_EQ(refreshed.count(), 0);
  emit app::AppNotifications::instance().showChat(idText(*chat));
  EXPECT_EQ(refreshed.count(), 1);

  QSignalSpy reloaded(screen.get(), &ChatDetailState::chatChanged);
  emit app::AppNotifications::instance().contactAdded();
  emit app::AppNotifications::instance().contactUpdated();
  EXPECT_EQ(reloaded.count(), 2);
  // Left: nothing is followed any more.
  screen->leave();
  emit app::AppNotifications::instance().contactAdded();
  EXPECT_EQ(reloaded.count(), 2);
}

TEST_F(ChatDetailStateTest, ReturningLogsTheRowsShownAgainstTheRowsStored) {
  auto chat = addChat("bob", 2);
  addMessage(*chat, "w1", 1);
  addMessage(*chat, "w2", 2);
  addMessage(*chat, "w3", 3);
  ASSERT_TRUE(ctx().save().ok());
  auto screen = screenFor(*chat);
  screen->returnedToScreen(2);
  EXPECT_EQ(chat->unreadCount(), 0);
  const QStringList lines = activityLog_.lines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith("[Chat] back on screen: 2 rows shown, 3 stored"))
      << lines.last().toStdString();
}

// "Save As…" of a message's file: the dialog proposes the file's name and a
// copy replaces what stood at the chosen place; cancelling writes nothing.
TEST(ChatDetailSaveAsTest, AChosenPlaceGetsACopyOfTheFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath("report.pdf");
  const QString dest = dir.filePath("saved.pdf");
  for (const auto& [path, bytes] : {std::pair{source, "pdf bytes"}, std::pair{dest, "old"}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  ChatDetailState state;
  media::testing::AnsweringPicker picker;
  state.setFilePicker(&picker);

  state.saveFileAs(source);
  EXPECT_EQ(picker.seen.suggestedName, QString("report.pdf"));
  QFile saved(dest);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("old"));
  saved.close();

  picker.answer = {dest};
  state.saveFileAs(source);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("pdf bytes"));
  state.saveFileAs("");
  EXPECT_EQ(picker.shown, 2);
}

}  // namespace
}  // namespace kandro::chat
