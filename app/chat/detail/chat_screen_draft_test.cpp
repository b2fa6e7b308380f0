// The open chat's attachments on the real app state and chat view model:
// the chooser's options, where chosen pictures go, the draft's life with the
// screen, and the oversized video's message.
#include <gtest/gtest.h>

#include <array>

#include <QSignalSpy>

#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/draft_test_support.h"
#include "app/chat/detail/screen_state_test_support.h"
#include "app/media/files/answering_file_picker.h"
#include "app/state/app_state_test_support.h"

namespace kandro::chat::testing {
namespace {

using store::ChatKind;

class ChatDraftsTest : public ScreenStateTest {
 protected:
  void SetUp() override {
    ScreenStateTest::SetUp();
    ASSERT_TRUE(files_.isValid());
  }

  store::ChatPtr addChat(ChatKind kind) {
    const std::string name = "peer" + std::to_string(++chats_);
    store::ChatPtr chat = kind == ChatKind::direct ? s().chats().ensureChat(name)
                                                   : s().chats().ensureRoomChat("g-" + name, kind);
    EXPECT_TRUE(ctx().save().ok());
    vm_->reloadChats();
    return chat;
  }

  // Its delayed steps are held and never run.
  std::unique_ptr<ChatDetailState> screenFor(const store::Chat& chat) {
    auto screen = ScreenStateTest::screenFor(chat);
    screen->composer()->setFilePicker(&picker_);
    return screen;
  }

  // `count` pictures the user may choose.
  QStringList pictures(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) {
      QImage image(4, 4, QImage::Format_RGB32);
      image.fill(Qt::red);
      const QString path = files_.path() + QString("/pick/p%1.png").arg(i);
      QDir().mkpath(files_.path() + "/pick");
      EXPECT_TRUE(image.save(path, "PNG"));
      out << path;
    }
    return out;
  }

  QTemporaryDir files_;
  PrivateRuntime runtime_{files_.path()};
  media::testing::AnsweringPicker picker_;
  int chats_ = 0;
};

TEST_F(ChatDraftsTest, TheChoosersOptionsSetWhereChosenPicturesGo) {
  struct Case {
    const char* name;
    ChatKind kind;
    bool asMedia;
    int chosen;
    int expectedDraft;
  };
  constexpr std::array kCases{
      Case{"photo or video, direct", ChatKind::direct, true, 2, 2},
      Case{"photo or video as file, direct", ChatKind::direct, false, 2, 0},
      Case{"photo or video as file, channel", ChatKind::channel, false, 3, 3},
      Case{"photo or video, group, over the room", ChatKind::group, true, 12, 10},
      Case{"cancelled", ChatKind::direct, true, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto screen = screenFor(*addChat(c.kind));
    QSignalSpy drafts(screen->composer()->draft(), &ChatScreenDraft::postDraftChanged);
    screen->composer()->draft()->setShowAttachmentPicker(true);
    picker_.answer = pictures(c.chosen);
    picker_.shown = 0;
    screen->composer()->draft()->chooseMedia(c.asMedia);
    EXPECT_FALSE(screen->composer()->draft()->showAttachmentPicker());
    EXPECT_EQ(screen->composer()->draft()->sendPickedAsMedia(), c.asMedia);
    EXPECT_EQ(picker_.shown, 1);
    EXPECT_TRUE(picker_.seen.multiple);
    EXPECT_FALSE(picker_.seen.nameFilters.isEmpty());
    EXPECT_EQ(screen->composer()->draft()->current().size(), c.expectedDraft);
    EXPECT_EQ(screen->composer()->draft()->postDraftList().size(), c.expectedDraft);
    EXPECT_EQ(drafts.isEmpty(), c.expectedDraft == 0);
    // The user's files are never part of the draft.
    for (const media::PostDraftFile& file : screen->composer()->draft()->current().files()) {
      EXPECT_FALSE(picker_.answer.contains(file.url));
    }
  }
}

TEST_F(ChatDraftsTest, FilesOpensTheFileDialogAndKeepsTheMediaChoice) {
  auto screen = screenFor(*addChat(ChatKind::direct));
  picker_.answer.clear();
  screen->composer()->draft()->chooseMedia(false);
  screen->composer()->draft()->setShowAttachmentPicker(true);
  screen->composer()->draft()->chooseFiles();
  EXPECT_FALSE(screen->composer()->draft()->showAttachmentPicker());
  EXPECT_FALSE(screen->composer()->draft()->sendPickedAsMedia());
  EXPECT_EQ(picker_.seen.mode, media::FilePickRequest::Mode::openFiles);
  EXPECT_TRUE(picker_.seen.multiple);
  EXPECT_TRUE(picker_.seen.nameFilters.isEmpty());
}

TEST_F(ChatDraftsTest, TheDraftsFilesGoWithTheScreenButTheCaptionStays) {
  auto chat = addChat(ChatKind::direct);
  auto screen = screenFor(*chat);
  chatVM_->composer()->setInputText("caption");
  picker_.answer = pictures(3);
  screen->composer()->draft()->chooseMedia(true);
  ASSERT_EQ(screen->composer()->draft()->current().size(), 3);
  screen->composer()->draft()->removeDraftAt(1);
  EXPECT_EQ(temporaryEntries().size(), 2);
  screen->composer()->draft()->discardDraftFiles();
  EXPECT_TRUE(screen->composer()->draft()->current().empty());
  EXPECT_TRUE(temporaryEntries().isEmpty());
  EXPECT_EQ(chatVM_->composer()->inputText(), "caption");

  // Another chat on the screen, or the screen going away, leaves no copies.
  screen->composer()->draft()->chooseMedia(true);
  ASSERT_EQ(screen->composer()->draft()->current().size(), 3);
  screen->setChatId(QString::fromStdString(addChat(ChatKind::direct)->id().toString()));
  EXPECT_TRUE(screen->composer()->draft()->current().empty());
  EXPECT_TRUE(temporaryEntries().isEmpty());
  screen->composer()->draft()->chooseMedia(true);
  screen.reset();
  EXPECT_TRUE(temporaryEntries().isEmpty());
}

// The crop sheet reads the draft's full entries and hands back the list with
// one entry replaced: the draft takes it as given, keeps the other entries
// and deletes nothing; more than a full draft is refused.
TEST_F(ChatDraftsTest, TheCropSheetsListReplacesTheDraft) {
  auto screen = screenFor(*addChat(ChatKind::direct));
  picker_.answer = pictures(2);
  screen->composer()->draft()->chooseMedia(true);
  ASSERT_EQ(screen->composer()->draft()->current().size(), 2);
  QVariantList entries = screen->composer()->draft()->draftEntries();
  ASSERT_EQ(entries.size(), 2);
  const QString keptUrl = screen->composer()->draft()->current().files()[0].url;
  QVariantMap cropped = entries[1].toMap();
  const QString crop = pictures(3).back();
  cropped["url"] = crop;
  entries[1] = cropped;
  QSignalSpy drafts(screen->composer()->draft(), &ChatScreenDraft::postDraftChanged);
  screen->composer()->draft()->replaceDraftEntries(entries);
  EXPECT_EQ(drafts.count(), 1);
  ASSERT_EQ(screen->composer()->draft()->current().size(), 2);
  EXPECT_EQ(screen->composer()->draft()->current().files()[0].url, keptUrl);
  EXPECT_EQ(screen->composer()->draft()->current().files()[1].url, crop);
  EXPECT_EQ(temporaryEntries().size(), 2);

  QVariantList tooMany;
  for (int i = 0; i < 11; ++i) tooMany << entries[0];
  screen->composer()->draft()->replaceDraftEntries(tooMany);
  EXPECT_EQ(screen->composer()->draft()->current().size(), 2);
  screen->composer()->draft()->discardDraftFiles();
}

TEST_F(ChatDraftsTest, SendingEmptiesTheDraftAndTheComposer) {
  auto screen = screenFor(*addChat(ChatKind::direct));
  chatVM_->composer()->setInputText("last caption");
  picker_.answer = pictures(2);
  screen->composer()->draft()->chooseMedia(true);
  ASSERT_EQ(screen->composer()->draft()->current().size(), 2);
  QSignalSpy drafts(screen->composer()->draft(), &ChatScreenDraft::postDraftChanged);
  screen->composer()->sendFromComposer();
  EXPECT_TRUE(screen->composer()->draft()->current().empty());
  EXPECT_FALSE(drafts.isEmpty());
  EXPECT_EQ(chatVM_->composer()->inputText(), "");
}

TEST_F(ChatDraftsTest, DropsAreRefusedWhileDisconnected) {
  auto screen = screenFor(*addChat(ChatKind::direct));
  EXPECT_FALSE(screen->composer()->draft()->acceptsDrops());
  screen->composer()->draft()->dropFiles({QUrl::fromLocalFile(pictures(1)[0])});
  EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST(OversizedVideoTextTest, TheReasonComesFirstThenTheOffer) {
  EXPECT_EQ(ChatScreenDraft::oversizedVideoText(""), "\nIt can be sent as a file.");
  EXPECT_EQ(ChatScreenDraft::oversizedVideoText("The video is longer than 3 minutes."),
            "The video is longer than 3 minutes.\nIt can be sent as a file.");
  ChatDetailState idle;
  EXPECT_FALSE(idle.composer()->draft()->oversizedVideoShown());
  EXPECT_EQ(idle.composer()->draft()->oversizedVideoMessage(), "\nIt can be sent as a file.");
}

}  // namespace
}  // namespace kandro::chat::testing
