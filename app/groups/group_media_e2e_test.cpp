// Group media and files end to end: bob, a member, sends a picture and a
// file into a group on the loopback service; the app stores them as rows of
// the group, fetches the picture into the media folder by itself and the
// file when asked, as in a direct chat; carol's bare group service stores
// the same rows. Again in an encrypted group, where the picture travels
// sealed.
#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QUuid>

#include "app/groups/group_app_e2e_fixture.h"
#include "app/media/prep/media_folders.h"
#include "app/store/media_payload.h"
#include "testing/service/file_routes.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupAppE2eFixture;
using testing::wait;
using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

class GroupMediaE2eTest : public GroupAppE2eFixture {
 protected:
  void SetUp() override {
    GroupAppE2eFixture::SetUp();
    if (HasFatalFailure()) return;
    // The app state's wiring: arrivals go to the chat view model's download
    // rules, own uploads are found among its file cards.
    vm_->files().shouldAutoDownload = [](const std::string&) { return true; };
    chat::ChatViewModel* vm = vm_.get();
    state::GroupServiceHooks hooks;
    hooks.selfId = [] { return std::string("alice"); };
    hooks.onMediaArrived = [vm](const store::MessagePtr& row) {
      vm->files().autoDownloadIfNeeded(row);
    };
    hooks.ownFileCard = [vm](const std::string& id, const std::string& name,
                             const store::Chat& chat) {
      return vm->files().ownFileCard(id, name, chat.id());
    };
    hooks.log = collectLog("alice");
    groups_->setHooks(std::move(hooks));
  }

  // Bob's upload, which blocks, runs off the main thread.
  static bool offMainThread(std::function<bool()> work) {
    auto done = std::async(std::launch::async, std::move(work));
    if (!wait(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; })) {
      return false;
    }
    return done.get();
  }

  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.path() + "/send/" + name;
    QDir().mkpath(dir_.path() + "/send");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // A PNG picture of `w`×`h` in one colour, written for sending, and the
  // media record it goes with (a fresh file id).
  struct Picture {
    QByteArray bytes;
    QString path;
    store::MediaPayload media;
  };
  Picture picture(const QString& name, Qt::GlobalColor color, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    Picture p;
    p.bytes = media::testing::encodedPicture(image, "PNG");
    p.path = writeFile(name, p.bytes);
    p.media.fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    p.media.type = "photo";
    p.media.mime = "image/png";
    p.media.w = w;
    p.media.h = h;
    return p;
  }
  bool bobSends(const std::string& room, const Picture& p) {
    return offMainThread([&] {
      return bob_.client->transfers().sendMedia(QString::fromStdString(room), p.path, p.media);
    });
  }

  static store::MessagePtr rowOf(store::StorageService& storage, const std::string& room,
                                 const std::string& fileId) {
    store::ChatPtr chat = storage.chats().chat(room);
    return chat ? storage.messages().message(chat->id(), fileId) : nullptr;
  }

  static QByteArray contents(const std::optional<std::string>& path) {
    QFile f(QString::fromStdString(path.value_or(std::string())));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(GroupMediaE2eTest, APictureAndAFileOfAMemberArriveAndDownload) {
  const std::string room = createTrip();
  ASSERT_FALSE(room.empty());

  const Picture pic = picture("pic.png", Qt::darkCyan, 64, 48);
  const store::MediaPayload& photo = pic.media;
  const QByteArray& pictureBytes = pic.bytes;
  ASSERT_TRUE(bobSends(room, pic));

  store::MessagePtr row;
  ASSERT_TRUE(wait([&] { return (row = rowOf(storage_, room, photo.fileId)) != nullptr; }));
  EXPECT_EQ(row->kind(), Kind::media);
  EXPECT_EQ(row->senderKandroId(), "bob");
  EXPECT_FALSE(row->isOutgoing());
  EXPECT_TRUE(row->seq());
  EXPECT_EQ(row->mediaType(), std::optional<std::string>("photo"));
  EXPECT_EQ(row->mediaWidth(), std::optional<std::int64_t>(64));
  EXPECT_FALSE(row->sealedMediaJSON());
  // The automatic download puts it in the media folder under its file id.
  ASSERT_TRUE(wait([&] { return row->fileState() == FileState::done && row->filePath(); }));
  const QString folder =
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(photo.fileId);
  EXPECT_TRUE(QString::fromStdString(*row->filePath()).startsWith(folder)) << *row->filePath();
  EXPECT_EQ(contents(row->filePath()), pictureBytes);
  EXPECT_EQ(storage_.chats().chat(room)->unreadCount(), 1);

  store::MessagePtr carols;
  ASSERT_TRUE(
      wait([&] { return (carols = rowOf(carol_.storage, room, photo.fileId)) != nullptr; }));
  EXPECT_EQ(carols->kind(), Kind::media);
  EXPECT_EQ(carols->seq(), row->seq());

  // A plain file waits until it is asked for.
  const QByteArray notes("packing list: tent, stove, maps\n");
  const QString notesPath = writeFile("notes.txt", notes);
  const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ASSERT_TRUE(offMainThread([&] {
    return bob_.client->transfers().sendFileWithID(notesPath, QString::fromStdString(room), fileId);
  }));
  store::MessagePtr fileRow;
  ASSERT_TRUE(
      wait([&] { return (fileRow = rowOf(storage_, room, fileId.toStdString())) != nullptr; }));
  EXPECT_EQ(fileRow->kind(), Kind::fileNotif);
  EXPECT_EQ(fileRow->fileName(), std::optional<std::string>("notes.txt"));
  EXPECT_EQ(fileRow->fileSize(), std::optional<std::int64_t>(notes.size()));
  EXPECT_EQ(fileRow->fileState(), FileState::idle);
  vm_->files().downloadFile(fileId.toStdString());
  ASSERT_TRUE(wait([&] { return fileRow->fileState() == FileState::done && fileRow->filePath(); }));
  EXPECT_EQ(contents(fileRow->filePath()), notes);
  EXPECT_EQ(storage_.chats().chat(room)->unreadCount(), 2);
}

// The same in an encrypted group: bob's picture travels sealed (the service
// holds only the sealed stream), the app's row keeps the sealed descriptor
// and its own download opens the picture byte for byte.
class EncryptedGroupMediaE2eTest : public GroupMediaE2eTest {
 protected:
  EncryptedGroupMediaE2eTest() { e2ee_ = true; }
};

TEST_F(EncryptedGroupMediaE2eTest, ASealedPictureOfAMemberOpensInTheApp) {
  // Until bob's client hears that the group is encrypted (alice's first
  // epoch, or the group's info that his group service fetches), a media
  // message he sent would go out in the clear, as to a plain group. Both
  // are kept from him until the group is made, so that the picture is only
  // sent once his client knows.
  bob_.groups.reset();
  service_->core().controls().holdBack("alice", "e2e_epoch");
  std::optional<store::ChatPtr> created;
  groups_->encryption().createEncrypted("Summit", "", {"bob", "carol"},
                                        [&](store::ChatPtr chat, GroupFailure) { created = chat; });
  ASSERT_TRUE(wait([&] { return created.has_value(); }));
  ASSERT_TRUE(*created);
  const std::string room = (*created)->peerKandroId();
  EXPECT_TRUE(groups_->encryption().isEncrypted(room));
  EXPECT_TRUE(wait([&] { return storage_.chats().chat(room)->historyDone() == true; }));
  EXPECT_EQ(bob_.client->groups().groupIsEncrypted(room), 0);
  service_->core().releaseHeld("alice", "e2e_epoch");

  const Picture pic = picture("summit.png", Qt::darkMagenta, 96, 64);
  const store::MediaPayload& photo = pic.media;
  const QByteArray& pictureBytes = pic.bytes;
  // Bob sends once his client counts the group as encrypted; it sends
  // nothing until the group's keys have reached it.
  ASSERT_TRUE(wait([&] { return bob_.client->groups().groupIsEncrypted(room) == 1; }));
  ASSERT_TRUE(wait([&] { return bobSends(room, pic); }));

  store::MessagePtr row;
  ASSERT_TRUE(wait([&] { return (row = rowOf(storage_, room, photo.fileId)) != nullptr; }));
  EXPECT_EQ(row->kind(), Kind::media);
  EXPECT_EQ(row->senderKandroId(), "bob");
  ASSERT_TRUE(row->sealedMediaJSON());
  const json block = json::parse(*row->sealedMediaJSON(), nullptr, false);
  EXPECT_EQ(block.value("file_id", ""), photo.fileId);
  EXPECT_FALSE(block.value("key", "").empty());

  // Nothing of the picture is readable on the service.
  const std::vector<uint8_t> stored = service_->core().files().storedBytes(photo.fileId);
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(pictureBytes.size()) + 16);
  const std::string plain = pictureBytes.left(256).toStdString();
  EXPECT_EQ(std::search(stored.begin(), stored.end(), plain.begin(), plain.end()), stored.end());

  // The automatic download opens it into the media folder.
  ASSERT_TRUE(wait([&] { return row->fileState() == FileState::done && row->filePath(); }));
  const QString folder =
      media::mediaRootFolder() + "/photo/" + QString::fromStdString(photo.fileId);
  EXPECT_TRUE(QString::fromStdString(*row->filePath()).startsWith(folder)) << *row->filePath();
  EXPECT_EQ(contents(row->filePath()), pictureBytes);
}

}  // namespace
}  // namespace kandro::groups
