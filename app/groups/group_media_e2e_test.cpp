// Group media and files end to end: bob, a member, sends a picture and a
// file into a group on the loopback service; the app stores them as rows of
// the group, fetches the picture into the media folder by itself and the
// file when asked, as in a direct chat; carol's bare group service stores
// the same rows.
#include <functional>
#include <future>
#include <string>

#include <QFile>
#include <QUuid>

#include "app/groups/group_app_e2e_fixture.h"
#include "app/media/prep/media_folders.h"
#include "app/store/media_payload.h"

namespace kandro::groups {
namespace {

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
    vm_->shouldAutoDownload = [](const std::string&) { return true; };
    chat::ChatViewModel* vm = vm_.get();
    state::GroupServiceHooks hooks;
    hooks.selfId = [] { return std::string("alice"); };
    hooks.onMediaArrived = [vm](const store::MessagePtr& row) { vm->autoDownloadIfNeeded(row); };
    hooks.ownFileCard = [vm](const std::string& id, const std::string& name,
                             const store::Chat& chat) {
      return vm->ownFileCard(id, name, chat.id());
    };
    groups_->setHooks(std::move(hooks));
  }

  std::string createGroup() {
    app::GroupOpPayload create("create", std::nullopt);
    create.type = "group";
    create.name = "Trip";
    create.members = std::vector<std::string>{"bob", "carol"};
    const app::GroupOpPayload created = run(create);
    EXPECT_TRUE(created.succeeded()) << created.error.value_or("");
    const std::string room = created.roomId.value_or("");
    EXPECT_TRUE(wait([&] {
      return storage_.chat(room) && bob_.storage.chat(room) && carol_.storage.chat(room);
    }));
    // The new chat's first history page: what arrives while it is paged in
    // is stored without being fetched.
    EXPECT_TRUE(wait([&] { return storage_.chat(room)->historyDone() == true; }));
    return room;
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

  static store::MessagePtr rowOf(store::StorageService& storage, const std::string& room,
                                 const std::string& fileId) {
    store::ChatPtr chat = storage.chat(room);
    return chat ? storage.message(chat->id(), fileId) : nullptr;
  }

  static QByteArray contents(const std::optional<std::string>& path) {
    QFile f(QString::fromStdString(path.value_or(std::string())));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(GroupMediaE2eTest, APictureAndAFileOfAMemberArriveAndDownload) {
  const std::string room = createGroup();
  ASSERT_FALSE(room.empty());

  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const QByteArray pictureBytes = media::testing::encodedPicture(image, "PNG");
  const QString picture = writeFile("pic.png", pictureBytes);
  store::MediaPayload photo;
  photo.fileId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  photo.type = "photo";
  photo.mime = "image/png";
  photo.w = 64;
  photo.h = 48;
  ASSERT_TRUE(offMainThread(
      [&] { return bob_.client->sendMedia(QString::fromStdString(room), picture, photo); }));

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
  EXPECT_EQ(storage_.chat(room)->unreadCount(), 1);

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
    return bob_.client->sendFileWithID(notesPath, QString::fromStdString(room), fileId);
  }));
  store::MessagePtr fileRow;
  ASSERT_TRUE(
      wait([&] { return (fileRow = rowOf(storage_, room, fileId.toStdString())) != nullptr; }));
  EXPECT_EQ(fileRow->kind(), Kind::fileNotif);
  EXPECT_EQ(fileRow->fileName(), std::optional<std::string>("notes.txt"));
  EXPECT_EQ(fileRow->fileSize(), std::optional<std::int64_t>(notes.size()));
  EXPECT_EQ(fileRow->fileState(), FileState::idle);
  vm_->downloadFile(fileId.toStdString());
  ASSERT_TRUE(wait([&] { return fileRow->fileState() == FileState::done && fileRow->filePath(); }));
  EXPECT_EQ(contents(fileRow->filePath()), notes);
  EXPECT_EQ(storage_.chat(room)->unreadCount(), 2);
}

}  // namespace
}  // namespace kandro::groups
