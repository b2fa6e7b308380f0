// Sending pictures, GIFs and stickers through the chat view model with the
// real preparation and the recording client.
#include <array>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include "app/chat/chat_test_support.h"
#include "app/media/library/media_library.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_test_support.h"

namespace kandro::chat::testing {
namespace {

class MediaSendTest : public ChatVmTest {
 protected:
  void TearDown() override {
    waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); });
    ChatVmTest::TearDown();
    QDir(media::mediaRootFolder()).removeRecursively();
  }
  QString write(const QString& name, const QByteArray& bytes) {
    return writeTestFile(dir_.path() + "/pick/" + name, bytes);
  }
  QString png(const QString& name) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return write(name, bytes);
  }
  store::MessagePtr lastRow(const std::string& peer) {
    auto chat = storage_.chats().chat(peer);
    if (!chat) return nullptr;
    auto rows = storage_.messages().messages(chat->id(), std::nullopt, 1);
    return rows.empty() ? nullptr : rows.front();
  }
};

TEST_F(MediaSendTest, MediaTypeIsDecidedOnceFromTheArgumentsAndTheFile) {
  connectAs(*vm_, "alice");
  struct Case {
    const char* label;
    QByteArray bytes;
    bool isVideo, sticker;
    const char* type;
  };
  const std::array<Case, 4> cases{{
      {"animated GIF of 8,000,000 B", media::testing::gif(2, 8'000'000), false, false, "gif"},
      {"animated GIF of 8,000,001 B", media::testing::gif(2, 8'000'001), false, false, "photo"},
      {"still GIF", media::testing::gif(1), false, false, "photo"},
      {"animated GIF as a sticker", media::testing::gif(2), false, true, "sticker"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    vm_->files().sendMedia(write("in.gif", c.bytes), c.isVideo, QString("bob"), std::nullopt, false,
                           c.sticker);
    auto row = lastRow("bob");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->mediaType(), std::optional<std::string>(c.type));
    ASSERT_TRUE(waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); }));
  }
}

TEST_F(MediaSendTest, SentGIFsGetACaptionFromTheirNameOnly) {
  connectAs(*vm_, "alice");
  QDir().mkpath(dir_.path() + "/pick");
  media::testing::TestVideo clip;
  const QString gifClip = dir_.path() + "/pick/waving_hand.mp4";
  const QString film = dir_.path() + "/pick/summer_film.mp4";
  ASSERT_TRUE(media::testing::writeTestVideo(gifClip, clip));
  clip.seconds = 2;  // another picture: captions go by content
  ASSERT_TRUE(media::testing::writeTestVideo(film, clip));
  struct Case {
    const char* label;
    QString path;
    bool isVideo, sticker, asGIF;
    QString caption;
  };
  const std::array<Case, 6> cases{{
      {"animated GIF", write("dancing_cat.gif", media::testing::gif(2)), false, false, false,
       "dancing cat"},
      {"GIF sticker", write("sleepy_dog.gif", media::testing::gif(3)), false, true, false, ""},
      {"GIF too big to go as one", write("huge_party.gif", media::testing::gif(4, 8'000'001)),
       false, false, false, ""},
      {"GIF from the gallery", write("jumping_fox.gif", media::testing::gif(5)), false, false, true,
       "jumping fox"},
      {"clip from the gallery", gifClip, true, false, true, "waving hand"},
      {"plain video", film, true, false, false, ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    library::setMediaCaption("", c.path);
    vm_->files().sendMedia(c.path, c.isVideo, QString("bob"), std::nullopt, false, c.sticker,
                           c.asGIF);
    ASSERT_TRUE(waitUntil([&] { return vm_->files().transfers().mediaIds().empty(); }));
  }
  // The caption belongs to the picture, so the copy in the media folder and
  // the sent file share it; the sources are read after the sends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(library::mediaCaption(c.path), c.caption);
  }
}

TEST_F(MediaSendTest, PhotoIsPreparedSentAndCanBeSentAgain) {
  connectAs(*vm_, "alice");
  sessionOf(*vm_).setSelfId("");
  vm_->setTarget("bob");
  vm_->files().sendMedia(png("shot.png"), false, std::nullopt, RichTextValue{"  \n ", {}}, true);
  auto row = lastRow("bob");
  ASSERT_TRUE(row);
  const std::string fileId = *row->fileId();
  EXPECT_EQ(row->messageId(), row->fileId());
  EXPECT_EQ(fileId.size(), 36u);
  EXPECT_EQ(QString::fromStdString(fileId), QString::fromStdString(fileId).toLower());
  EXPECT_EQ(row->senderKandroId(), "me");
  EXPECT_EQ(row->fileState(), Stored::uploaded);
  EXPECT_FALSE(row->body().has_value());
  EXPECT_TRUE(vm_->files().transfers().isMedia(fileId));
  EXPECT_TRUE(row->pendingSince().has_value());

  ASSERT_TRUE(waitUntil([&] { return loggedLine("✓ media sent: photo"); }));
  EXPECT_EQ(row->fileState(), Stored::done);
  // No other report comes for a media message: it no longer waits.
  EXPECT_FALSE(row->pendingSince().has_value());
  EXPECT_EQ(row->mediaSpoiler(), std::optional<bool>(true));
  ASSERT_TRUE(row->filePath().has_value());
  EXPECT_TRUE(media::isInsideMediaFolder(QString::fromStdString(*row->filePath())));
  EXPECT_EQ(sounds, std::vector<NotificationSoundEvent>{NotificationSoundEvent::messageSent});
  std::string sent;
  for (const auto& c : lastClient().calls()) {
    if (c.rfind("sendMedia|bob|", 0) == 0) sent = c;
  }
  EXPECT_NE(sent.find("\"file_id\":\"" + fileId + "\""), std::string::npos) << sent;
  EXPECT_EQ(sent.find("caption"), std::string::npos) << sent;

  // The service refuses: idle, no sound; a retry sends the stored file.
  lastClient().transfers().mediaAnswer = false;
  vm_->files().sendMedia(png("second.png"), false);
  auto failed = lastRow("bob");
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✗ media upload failed: photo"); }));
  EXPECT_EQ(failed->fileState(), Stored::idle);
  EXPECT_TRUE(failed->pendingSince().has_value());
  EXPECT_EQ(sounds.size(), 1u);
  lastClient().transfers().mediaAnswer = true;
  vm_->files().retryMediaSend(*failed->fileId());
  EXPECT_EQ(failed->fileState(), Stored::uploaded);
  vm_->files().retryMediaSend(*failed->fileId());  // under way: nothing
  ASSERT_TRUE(waitUntil([&] { return failed->fileState() == Stored::done; }));
  EXPECT_FALSE(failed->pendingSince().has_value());
  int sends = 0;
  for (const auto& c : lastClient().calls()) {
    sends += c.find("\"file_id\":\"" + *failed->fileId() + "\"") != std::string::npos;
  }
  EXPECT_EQ(sends, 2);
}

TEST_F(MediaSendTest, PicturesAndVideosReachTheSDKInTheOrderTheyWereSent) {
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  // The video takes longest to prepare, and a broken picture never gets ready.
  media::testing::TestVideo clip;
  clip.seconds = 2;
  clip.withAudio = true;
  QDir().mkpath(dir_.path() + "/pick");
  const QString film = dir_.path() + "/pick/film.mp4";
  ASSERT_TRUE(media::testing::writeTestVideo(film, clip));
  vm_->files().sendMedia(film, true);
  vm_->files().sendMedia(write("broken.jpg", "not a picture"), false);
  vm_->files().sendMedia(png("after.png"), false);
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✓ media sent: photo"); }));
  std::vector<std::string> types;
  for (const auto& c : lastClient().calls()) {
    if (c.rfind("sendMedia|bob|", 0) != 0) continue;
    types.push_back(c.find("\"type\":\"video\"") != std::string::npos ? "video" : "photo");
  }
  EXPECT_EQ(types, (std::vector<std::string>{"video", "photo"}));
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
}

TEST_F(MediaSendTest, RefusedPicturesLeaveNoRow) {
  connectAs(*vm_, "alice");
  vm_->setTarget("");
  vm_->files().sendMedia(png("a.png"), false);
  EXPECT_TRUE(loggedLine("✗ target is blank"));
  EXPECT_TRUE(storage_.chats().allChats().empty());

  vm_->files().sendMedia(write("broken.jpg", "not a picture"), false, QString("bob"));
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✗ media not sent: "); }));
  EXPECT_FALSE(vm_->session().connectError().isEmpty());
  EXPECT_EQ(lastRow("bob"), nullptr);
  EXPECT_TRUE(vm_->files().transfers().mediaIds().empty());
  EXPECT_FALSE(vm_->files().oversizedVideo().has_value());
}

TEST_F(MediaSendTest, VideosGoOutAsMediaOrWhenTooLongAsAFile) {
  connectAs(*vm_, "alice");
  vm_->setTarget("bob");
  // With sound: a silent short clip would go out as a GIF.
  media::testing::TestVideo clip;
  clip.seconds = 10;
  clip.withAudio = true;
  const QString tenSeconds = dir_.path() + "/pick/ten.mp4";
  QDir().mkpath(dir_.path() + "/pick");
  ASSERT_TRUE(media::testing::writeTestVideo(tenSeconds, clip));
  vm_->files().sendMedia(tenSeconds, true);
  ASSERT_TRUE(waitUntil([&] { return loggedLine("✓ media sent: video"); }))
      << activityLog_.panel().lines().join("\n").toStdString();
  EXPECT_EQ(lastRow("bob")->mediaType(), std::optional<std::string>("video"));
  EXPECT_EQ(lastRow("bob")->fileState(), Stored::done);

  // Too long for a media message, while the chat is open: no row, the
  // offer, the source kept; sent as a file under a neutral name.
  clip.seconds = 181;
  const QString tooLong = media::newPrivateTempPath("MP4");
  ASSERT_TRUE(media::testing::writeTestVideo(tooLong, clip));
  vm_->composer()->setInput("", {});
  vm_->files().sendMedia(tooLong, true, std::nullopt, RichTextValue{"look at this", {}});
  ASSERT_TRUE(waitUntil([&] { return vm_->files().oversizedVideo().has_value(); }));
  EXPECT_TRUE(loggedLine("✗ media not sent: "));
  EXPECT_EQ(vm_->files().oversizedVideo()->peer, "bob");
  EXPECT_EQ(lastRow("bob")->mediaType(), std::optional<std::string>("video"));  // the first
  EXPECT_TRUE(QFileInfo::exists(tooLong));
  vm_->files().resolveOversizedVideo(true);
  EXPECT_FALSE(vm_->files().oversizedVideo().has_value());
  vm_->files().resolveOversizedVideo(true);  // nothing pending any more
  EXPECT_EQ(vm_->composer()->inputText(), "look at this");
  auto card = lastRow("bob");
  ASSERT_EQ(card->kind(), KandroChatMessage::MessageKind::fileNotif);
  EXPECT_TRUE(QRegularExpression(R"(^video-\d{4}-\d{2}-\d{2}T\d{6}\.MP4$)")
                  .match(QString::fromStdString(card->fileName().value_or("")))
                  .hasMatch())
      << card->fileName().value_or("");
  EXPECT_FALSE(QFileInfo::exists(tooLong));
  ASSERT_TRUE(waitUntil([&] { return card->fileState() == Stored::done; }));
}

}  // namespace
}  // namespace kandro::chat::testing
