#include "app/chat/detail/chat_screen_row_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/chat/detail/screen_state_test_support.h"
#include "app/chat/reaction_panel.h"
#include "app/client/connection_rules.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/library/media_library.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/store/post_records.h"

namespace kandro::chat {
namespace {

class RowActionsTest : public testing::ScreenStateTest {};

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
    EXPECT_EQ(state.rowActions()->isGroupLink(c.url), c.want);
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
    EXPECT_EQ(state.rowActions()->opensExternally(c.url), c.want);
  }
}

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
  state.rowActions()->onLibrarySaved = [&](bool saved) {
    std::lock_guard lk(mu);
    outcomes.push_back(saved);
    cv.notify_all();
  };
  const auto waitFor = [&](size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(10), [&] { return outcomes.size() >= n; });
  };
  state.rowActions()->saveToGIFs(gif);
  ASSERT_TRUE(waitFor(1));
  state.rowActions()->saveToGIFs(gif);
  ASSERT_TRUE(waitFor(2));
  state.rowActions()->saveToStickers(gif);
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(QDir(library::savedGIFFolder()).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(QDir(library::savedStickerFolder()).entryList(QDir::Files).size(), 1);
  state.rowActions()->saveToGIFs("");  // nothing to save: no work
  EXPECT_EQ(outcomes.size(), 3u);
}

// Every reaction the user picks teaches the quick panel, also one that is
// not sent: a fourth own reaction on a channel post, or one with no client.
TEST_F(RowActionsTest, EveryReactionTeachesThePanelEvenOneThatIsNotSent) {
  const std::string fire = "\U0001F525", thumbs = "\U0001F44D";
  auto channel = s().chats().ensureRoomChat("g-news", store::ChatKind::channel);
  auto post = store::KandroChatMessage::make(
      store::Uuid::random(), channel->id(), store::KandroChatMessage::MessageKind::post, "bob",
      false, store::KandroChatMessage::FileState::idle, store::now());
  post->setMessageId(std::string("p1"));
  post->setMyReactionsJSON(std::string(R"(["\u2764\ufe0f","\ud83d\ude02","\ud83d\ude2e"])"));
  (void)s().messages().insertMessage(post, *channel, true);
  auto direct = addChat("bob");
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  app::openUserSettings()->remove(app::stored::kReactionUses.key);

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
    screen->rowActions()->react(QString::fromStdString(c.emoji), "p1");
    const auto settings = app::openUserSettings();
    EXPECT_EQ(MessageReactions::uses(*settings)[c.emoji], c.uses);
    const auto panel = MessageReactions::panel(*settings);
    EXPECT_NE(std::find(panel.begin(), panel.end(), c.emoji), panel.end());
  }
  // The post keeps its three own reactions.
  EXPECT_EQ(store::storedMyReactions(*post).size(), 3u);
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
  state.composer()->setFilePicker(&picker);

  state.rowActions()->saveFileAs(source);
  EXPECT_EQ(picker.seen.suggestedName, QString("report.pdf"));
  QFile saved(dest);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("old"));
  saved.close();

  picker.answer = {dest};
  state.rowActions()->saveFileAs(source);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("pdf bytes"));
  state.rowActions()->saveFileAs("");
  EXPECT_EQ(picker.shown, 2);
}

}  // namespace
}  // namespace kandro::chat
