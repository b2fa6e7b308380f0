// The own profile edited through the settings screens of the program, against
// the in-process loopback service: alice opens her profile from the settings
// hub, types a given name (Save follows the draft), crops a picked PNG for
// her avatar, puts a colour behind it and saves; the screen closes, and bob's
// profile store reads the new name, picture and colour, also from its disk
// cache after a restart. Turning "Show My Activity" off on the privacy page
// makes the service answer bob's presence queries about alice with nothing.
// A GIF that bob sets as his picture shows in alice's chat row and chat
// header, and plays there. A save the service never answers, even after
// one resend over a new connection, ends in the "Profile not saved" alert.
// Photos added to the gallery count against the service's limit, a drag
// in the strip reorders them on the service, and a delete asks first. A
// person found by the chat list's search shows the name and colour of their
// profile.
//
// Each scenario runs in a process of its own (ctest passes its name).
#include <QDateTime>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "app/entry/app_wiring_fixture.h"
#include "app/media/files/answering_file_picker.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/people/profiles/profile_store.h"
#include "app/profile/profile_media_editor_model.h"
#include "app/root/root_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "testing/service/profile_routes.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;
using Tab = kandro::root::RootViewModel::Tab;

class ProfileWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void ownProfileEditIsSavedAndReachesThePeer();
  void turningActivityOffHidesPresenceFromThePeer();
  void aPeersGifPictureShowsAndPlaysInTheChatRowAndHeader();
  void aSaveTheServiceNeverAnswersShowsTheAlert();
  void galleryPhotosAreAddedReorderedAndDeletedOnTheService();
  void aPersonFoundInTheChatSearchShowsTheirProfile();

 private:
  // Signs `user` in to `launch` (made after `prepareLaunch`) and opens
  // Settings → profile; the profile page once its push has finished, or null.
  QQuickItem* openOwnProfile(Launch& launch, const Account& user);
  // The saved connection and accepted terms a launch for `user` starts with.
  void prepareLaunch(const Account& user) {
    saveLoopbackConnection();
    rememberTermsAccepted(user.user);
  }
  // How many profile changes `op` the service has seen from `user`.
  size_t profileRequests(const std::string& user, const std::string& op) const;
  // The ids of alice's gallery as bob's store reads them from the service.
  QStringList galleryAsBobSees(kandro::profile::ProfileStore& bob);
  // A profile store of bob over `data`, attached to a new client of his.
  std::unique_ptr<kandro::profile::ProfileStore> bobStore(const QString& data);

  Account bob_;
  QTemporaryDir downloads_;
  std::vector<std::shared_ptr<kandro::app::KandroClient>> peers_;
  kandro::state::testing::ManualClock clock_{kandro::store::dateFromSeconds(1'800'000'000)};
};

void ProfileWiringTest::initTestCase() {
  kandro::testing::ServiceOptions options;
  options.features = {"avatar_color", "profile_media", "block_list"};
  startService(options);
  configureStore();
}

std::unique_ptr<kandro::profile::ProfileStore> ProfileWiringTest::bobStore(const QString& data) {
  auto client = connectPeer(bob_, downloads_.path());
  if (!client) return nullptr;
  peers_.push_back(client);
  auto store = std::make_unique<kandro::profile::ProfileStore>(
      clock_, kandro::profile::ProfileStore::Folders{data, data + "/caches"});
  store->attach(client, "bob");
  return store;
}

QQuickItem* ProfileWiringTest::openOwnProfile(Launch& launch, const Account& user) {
  if (!launch.ok() || !QTest::qWaitForWindowExposed(&launch.window())) return nullptr;
  signIn(launch, user);
  closeEncryptionNotice(launch);

  launch.root().setSelectedTab(Tab::Settings);
  auto* hub = launch.find("settings.hub");
  if (!hub) return nullptr;
  if (hub->property("depth").toInt() > 1) click(launch.find<QQuickItem>("settings.back"));
  if (!QTest::qWaitFor([&] { return hub->property("depth").toInt() == 1; }, kWaitMs)) {
    return nullptr;
  }
  if (!QTest::qWaitFor([&] { return !hub->property("busy").toBool(); }, kWaitMs)) return nullptr;
  click(launch.find<QQuickItem>("settings.profile"));
  if (!QTest::qWaitFor([&] { return launch.find<QQuickItem>("settings.profilePage"); }, kWaitMs)) {
    return nullptr;
  }
  auto* page = launch.find<QQuickItem>("settings.profilePage");
  // The push has finished moving the page in.
  if (!QTest::qWaitFor([&] { return !hub->property("busy").toBool(); }, kWaitMs)) return nullptr;
  auto* vm = page->property("vm").value<QObject*>();
  if (!QTest::qWaitFor([&] { return !vm->property("isSaving").toBool(); }, kWaitMs)) {
    return nullptr;
  }
  return page;
}

size_t ProfileWiringTest::profileRequests(const std::string& user, const std::string& op) const {
  size_t n = 0;
  for (const auto& record : service_->core().snapshot()) {
    if (record.user != user) continue;
    for (const auto& frame : record.frames) {
      if (frame.type != 40) continue;
      const auto body = nlohmann::json::parse(frame.payload, nullptr, false);
      n += body.is_object() && body.value("op", "") == op;
    }
  }
  return n;
}

QStringList ProfileWiringTest::galleryAsBobSees(kandro::profile::ProfileStore& bob) {
  QStringList ids;
  if (auto it = bob.peers().drafts().find("alice"); it != bob.peers().drafts().end()) {
    for (const auto& item : it->second.media) ids << QString::fromStdString(item.id);
  }
  return ids;
}

void ProfileWiringTest::ownProfileEditIsSavedAndReachesThePeer() {
  const Account alice = registerUser("alice");
  bob_ = registerUser("bob");
  QVERIFY(!bob_.accessToken.isEmpty());
  prepareLaunch(alice);
  Launch launch;
  auto* page = openOwnProfile(launch, alice);
  QVERIFY(page);
  auto* hub = launch.find("settings.hub");

  // Typing enables Save; taking the typing back disables it again.
  auto* save = launch.find<QQuickItem>("profile.save");
  QVERIFY(save && !save->isEnabled());
  auto* givenRow = launch.find<QQuickItem>("profile.field.givenName");
  QVERIFY(givenRow);
  auto* given = givenRow->findChild<QQuickItem*>("profile.field.input");
  QVERIFY(given);
  click(given);
  QTRY_VERIFY(given->hasActiveFocus());
  for (const char c : std::string("Ann")) QTest::keyClick(&launch.window(), c);
  auto* vm = page->property("vm").value<QObject*>();
  QTRY_VERIFY2(save->isEnabled(),
               qPrintable(QString("given=%1 connected=%2 store=%3 focus=%4")
                              .arg(given->property("text").toString())
                              .arg(vm->property("connected").toBool())
                              .arg(vm->property("store").value<QObject*>() != nullptr)
                              .arg(given->hasActiveFocus())));
  for (int i = 0; i < 3; ++i) QTest::keyClick(&launch.window(), Qt::Key_Backspace);
  QTRY_VERIFY(!save->isEnabled());
  for (const char c : std::string("Ann")) QTest::keyClick(&launch.window(), c);
  QTRY_VERIFY(save->isEnabled());

  // A half-transparent PNG picked as the picture goes through the crop sheet.
  QImage picked(400, 300, QImage::Format_ARGB32);
  picked.fill(QColor(255, 120, 0, 140));
  const QString pickedPath = downloads_.filePath("picked.png");
  QVERIFY(picked.save(pickedPath, "PNG"));
  auto* avatar = vm->property("avatar").value<QObject*>();
  QVERIFY(QMetaObject::invokeMethod(avatar, "usePickedFile",
                                    Q_ARG(QUrl, QUrl::fromLocalFile(pickedPath))));
  auto* crop = launch.find("avatar.cropSheet");
  QTRY_VERIFY_WITH_TIMEOUT(crop->property("opened").toBool(), kWaitMs);
  click(launch.find<QQuickItem>("avatar.crop.choose"));
  QTRY_VERIFY(avatar->property("hasAvatarPicture").toBool());
  const QByteArray cropped = avatar->property("avatar").toByteArray();
  QVERIFY(cropped.startsWith("\x89PNG"));

  // A colour from the palette sheet; it stays behind the PNG picture.
  auto* control = launch.find<QQuickItem>("avatar.control");
  QVERIFY(control);
  click(launch.find<QQuickItem>("avatar.edit"));
  auto* menu = control->property("menu").value<QObject*>();
  QTRY_VERIFY(menu->property("opened").toBool());
  QVERIFY(QMetaObject::invokeMethod(menu, "close"));
  auto* palette = launch.find("avatar.paletteSheet");
  QVERIFY(QMetaObject::invokeMethod(palette, "open"));
  QTRY_VERIFY(palette->property("opened").toBool());
  click(launch.find<QQuickItem>("profile.palette.swatch1"));
  QTRY_VERIFY(!palette->property("visible").toBool());

  click(save);
  // A successful save closes the screen.
  QTRY_COMPARE_WITH_TIMEOUT(hub->property("depth").toInt(), 1, kWaitMs);

  QTemporaryDir bobData;
  auto bob = bobStore(bobData.path());
  QVERIFY(bob);
  bob->peers().ask("alice", true, true);
  QTRY_VERIFY_WITH_TIMEOUT(bob->peers().drafts().count("alice") &&
                               bob->peers().drafts().at("alice").givenName.value == "Ann",
                           kWaitMs);
  QCOMPARE(bob->peers().drafts().at("alice").avatarColor.value_or(""), std::string("#30D158"));
  QTRY_VERIFY_WITH_TIMEOUT(bob->peers().drafts().at("alice").avatar == cropped, kWaitMs);

  // After bob's restart the profile comes from his disk cache.
  bob.reset();
  auto again = bobStore(bobData.path());
  QVERIFY(again);
  again->peers().ask("alice", false, false);
  QVERIFY(again->peers().drafts().count("alice"));
  QCOMPARE(again->peers().drafts().at("alice").givenName.value, std::string("Ann"));
  QCOMPARE(again->peers().drafts().at("alice").avatar, std::optional<QByteArray>(cropped));
  for (auto& peer : peers_) closePeer(*peer);
}

void ProfileWiringTest::turningActivityOffHidesPresenceFromThePeer() {
  const Account alice = registerUser("alice");
  bob_ = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);

  auto bob = connectPeer(bob_, downloads_.path());
  QVERIFY(bob);
  // Bob's latest answer about alice: online, and whether it named a time.
  std::optional<std::pair<bool, bool>> seen;
  bob->handlers().setOnPresence(
      [&seen](const QString& user, bool online, const std::optional<QDateTime>& at) {
        if (user == "alice") seen = std::make_pair(online, at.has_value());
      });
  bob->messages().queryPresence("alice");
  QTRY_VERIFY_WITH_TIMEOUT(seen && seen->first, kWaitMs);

  launch.root().setSelectedTab(Tab::Settings);
  auto* hub = launch.find("settings.hub");
  QVERIFY(hub);
  if (hub->property("depth").toInt() > 1) click(launch.find<QQuickItem>("settings.back"));
  QTRY_COMPARE(hub->property("depth").toInt(), 1);
  QTRY_VERIFY(!hub->property("busy").toBool());
  click(launch.find<QQuickItem>("settings.privacy"));
  QTRY_VERIFY(launch.find<QQuickItem>("privacy.page"));
  QTRY_VERIFY(!hub->property("busy").toBool());
  auto* activity = launch.find<QQuickItem>("privacy.showActivity");
  QTRY_VERIFY_WITH_TIMEOUT(activity && activity->isVisible(), kWaitMs);
  QVERIFY(activity->property("checked").toBool());
  click(activity);
  QTRY_VERIFY(!activity->property("checked").toBool());

  // Bob now hears neither a state nor a time.
  QTRY_VERIFY_WITH_TIMEOUT(
      (bob->messages().queryPresence("alice"), seen && !seen->first && !seen->second), kWaitMs);
  closePeer(*bob);
}

void ProfileWiringTest::aPeersGifPictureShowsAndPlaysInTheChatRowAndHeader() {
  const Account alice = registerUser("alice");
  bob_ = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  // Bob saves a two-frame GIF as his picture, on a colour.
  QTemporaryDir bobData;
  auto bob = bobStore(bobData.path());
  QVERIFY(bob);
  QImage red(64, 64, QImage::Format_ARGB32), blue = red;
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  const auto gif = kandro::media::writeGIF({{red, 0.1}, {blue, 0.1}});
  QVERIFY(gif);
  kandro::profile::ProfileDraft draft = bob->profile();
  draft.avatar = *gif;
  draft.avatarColor = "#FF9F0A";
  bob->saving().save(draft);
  QTRY_VERIFY_WITH_TIMEOUT(bob->saving().savedCount() > 0 && !bob->saving().isSaving(), kWaitMs);
  QVERIFY(!bob->saving().saveError());

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);
  QVERIFY(peers_.back()->messages().sendTextMessage(alice.user.toStdString(), "hello", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));

  // The row's avatar asks for bob's profile and shows the picture, which
  // plays from its frame sheet.
  auto* row = launch.find<QQuickItem>(rowName.constData());
  auto* avatar = row->findChild<QQuickItem*>("chat.row.avatar");
  QVERIFY(avatar);
  QTRY_COMPARE_WITH_TIMEOUT(avatar->property("kind").toString(), QString("picture"), kWaitMs);
  auto* picture = avatar->findChild<QQuickItem*>("avatar.picture");
  QVERIFY(picture);
  QCOMPARE(picture->property("imageData").toByteArray(), *gif);
  QTRY_COMPARE_WITH_TIMEOUT(picture->property("mode").toString(), QString("sheet"), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(picture->property("frame").toInt(), 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(picture->property("frame").toInt(), 0, kWaitMs);
  saveScreenshotIfAsked(launch);

  // The open chat's header shows it too.
  click(row);
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
  auto* header = launch.find<QQuickItem>("chatDetail.avatar");
  QVERIFY(header);
  QTRY_COMPARE_WITH_TIMEOUT(header->property("kind").toString(), QString("picture"), kWaitMs);
  closePeer(*peers_.back());
}

void ProfileWiringTest::aSaveTheServiceNeverAnswersShowsTheAlert() {
  const Account alice = registerUser("alice");
  prepareLaunch(alice);
  Launch launch;
  auto* page = openOwnProfile(launch, alice);
  QVERIFY(page);
  auto* vm = page->property("vm").value<QObject*>();
  auto* givenRow = launch.find<QQuickItem>("profile.field.givenName");
  QVERIFY(givenRow);
  auto* given = givenRow->findChild<QQuickItem*>("profile.field.input");
  click(given);
  QTRY_VERIFY(given->hasActiveFocus());
  for (const char c : std::string("Ann")) QTest::keyClick(&launch.window(), c);
  auto* save = launch.find<QQuickItem>("profile.save");
  QTRY_VERIFY(save->isEnabled());
  shoot(launch, "profile-screen-app");

  // The service takes alice's profile requests in and never answers them.
  service_->core().controls().swallowNext("alice", "profile", 1000);
  click(save);
  QTRY_VERIFY(vm->property("isSaving").toBool());
  auto* saving = launch.find<QQuickItem>("profile.saving");
  QVERIFY(saving && saving->isVisible());
  QVERIFY(!save->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(profileRequests("alice", "set"), size_t{1}, kWaitMs);

  // The connection goes: the save goes out once more over the next one.
  QVERIFY(service_->core().dropUser("alice") > 0);
  QTRY_COMPARE_WITH_TIMEOUT(profileRequests("alice", "set"), size_t{2}, kWaitMs);
  QVERIFY(vm->property("isSaving").toBool());
  // It goes again: the save is given up and the alert says so.
  QVERIFY(service_->core().dropUser("alice") > 0);
  auto* alert = launch.find("profile.saveAlert");
  QVERIFY(alert);
  QTRY_VERIFY_WITH_TIMEOUT(alert->property("opened").toBool(), kWaitMs);
  QCOMPARE(alert->property("title").toString(), QString("Profile not saved"));
  auto* message = launch.find<QQuickItem>("profile.saveAlert.message");
  QCOMPARE(message->property("text").toString(), QString("Could not reach the server. Try again."));
  QCOMPARE(profileRequests("alice", "set"), size_t{2});
  // Save is back, the typing kept; the page stays open.
  QTRY_VERIFY(save->isVisible() && save->isEnabled());
  QCOMPARE(given->property("text").toString(), QString("Ann"));
  QCOMPARE(launch.find("settings.hub")->property("depth").toInt(), 2);
  shoot(launch, "profile-save-failed");

  // OK closes the alert and clears the error for good.
  QVERIFY(QMetaObject::invokeMethod(alert, "accept"));
  QTRY_VERIFY(!alert->property("visible").toBool());
  QVERIFY(!vm->property("hasSaveError").toBool());
  QVERIFY(!alert->property("visible").toBool());
}

void ProfileWiringTest::galleryPhotosAreAddedReorderedAndDeletedOnTheService() {
  const Account alice = registerUser("alice");
  bob_ = registerUser("bob");
  prepareLaunch(alice);
  Launch launch;
  auto* page = openOwnProfile(launch, alice);
  QVERIFY(page);
  auto* editor = launch.find<QQuickItem>("profileMedia.editor");
  QTRY_VERIFY_WITH_TIMEOUT(editor && editor->isVisible(), kWaitMs);
  auto* model = editor->property("model").value<kandro::profile::ProfileMediaEditorModel*>();
  QVERIFY(model);
  kandro::media::testing::AnsweringPicker picker;
  model->setFilePicker(&picker);

  // Three photos picked at once, each a different colour.
  const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < colours.size(); ++i) {
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(colours[i]);
    const QString path = downloads_.filePath(QString("photo%1.jpg").arg(i));
    QVERIFY(photo.save(path, "JPEG"));
    picker.answer << path;
  }
  click(launch.find<QQuickItem>("profileMedia.add"));
  auto* fromFiles = launch.find<QQuickItem>("profileMedia.add.gallery");
  QTRY_VERIFY(fromFiles && fromFiles->isVisible());
  click(fromFiles);
  QTRY_COMPARE_WITH_TIMEOUT(model->count(), 3, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!model->changing() && !model->encoding(), kWaitMs);
  // The counter names the service's own limit.
  const int limit = static_cast<int>(kandro::testing::ProfileRoutes::kMaxMediaItems);
  auto* counter = launch.find<QQuickItem>("profileMedia.counter");
  QTRY_COMPARE(counter->property("text").toString(), QString("3/%1").arg(limit));
  QVERIFY(counter->isVisible());
  QCOMPARE(picker.seen.multiple, true);

  QTemporaryDir bobData;
  auto bob = bobStore(bobData.path());
  QVERIFY(bob);
  bob->peers().ask("alice", true, true);
  QTRY_COMPARE_WITH_TIMEOUT(galleryAsBobSees(*bob).size(), 3, kWaitMs);
  const QStringList added = galleryAsBobSees(*bob);

  // The first photo dragged one and a half slots to the right lands second.
  auto cells = launch.findItems("profileMedia.item");
  QCOMPARE(cells.size(), 3);
  std::sort(cells.begin(), cells.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x();
  });
  const QPoint start = cells[0]->mapToScene({36, 36}).toPoint();
  QTest::mousePress(&launch.window(), Qt::LeftButton, {}, start);
  for (int dx = 8; dx <= 100; dx += 8) QTest::mouseMove(&launch.window(), start + QPoint(dx, 0));
  shoot(launch, "profile-strip-drag");
  QTest::mouseRelease(&launch.window(), Qt::LeftButton, {}, start + QPoint(100, 0));
  const QStringList reordered = {added[1], added[0], added[2]};
  QTRY_VERIFY_WITH_TIMEOUT(
      (bob->peers().ask("alice", true, true), galleryAsBobSees(*bob) == reordered), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!model->changing(), kWaitMs);
  shoot(launch, "profile-gallery-3");

  // Deleting from the gallery sheet asks first; only "Delete" sends it.
  auto* sheet = launch.find("profileMedia.gallerySheet");
  QVERIFY(sheet);
  cells = launch.findItems("profileMedia.item");
  std::sort(cells.begin(), cells.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({0, 0}).x() < b->mapToScene({0, 0}).x();
  });
  click(cells[0]);
  QTRY_VERIFY(sheet->property("opened").toBool());
  auto* trash = launch.find<QQuickItem>("profileMedia.viewer.delete");
  QTRY_VERIFY(trash && trash->isVisible());
  shoot(launch, "profile-gallery-sheet");
  click(trash);
  auto* ask = launch.find("profileMedia.viewer.askDelete");
  QTRY_VERIFY(ask && ask->property("opened").toBool());
  QCOMPARE(ask->property("title").toString(), QString("Delete this photo?"));
  QCOMPARE(profileRequests("alice", "media_delete"), size_t{0});
  shoot(launch, "profile-gallery-delete");
  click(launch.find<QQuickItem>("profileMedia.viewer.confirmDelete"));
  QTRY_COMPARE_WITH_TIMEOUT(model->count(), 2, kWaitMs);
  QCOMPARE(profileRequests("alice", "media_delete"), size_t{1});
  const QStringList left = {added[0], added[2]};
  QTRY_VERIFY_WITH_TIMEOUT((bob->peers().ask("alice", true, true), galleryAsBobSees(*bob) == left),
                           kWaitMs);
  QTRY_COMPARE(counter->property("text").toString(), QString("2/%1").arg(limit));
  for (auto& peer : peers_) closePeer(*peer);
}

void ProfileWiringTest::aPersonFoundInTheChatSearchShowsTheirProfile() {
  const Account alice = registerUser("alice");
  bob_ = registerUser("bob");
  QTemporaryDir bobData;
  auto bob = bobStore(bobData.path());
  QVERIFY(bob);
  kandro::profile::ProfileDraft draft = bob->profile();
  draft.givenName.value = "Bob";
  draft.familyName.value = "Stone";
  draft.avatarColor = "#FF9F0A";
  bob->saving().save(draft);
  QTRY_VERIFY_WITH_TIMEOUT(bob->saving().savedCount() > 0 && !bob->saving().isSaving(), kWaitMs);

  prepareLaunch(alice);
  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);
  launch.root().setSelectedTab(Tab::Chats);
  auto* search = launch.find<QQuickItem>("chat.list.search");
  QTRY_VERIFY(search && search->isVisible());
  click(search);
  QTRY_VERIFY(search->hasActiveFocus());
  for (const char c : std::string("bob")) QTest::keyClick(&launch.window(), c);

  QQuickItem* found = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((found = launch.find<QQuickItem>("chat.list.foundPerson.bob")), kWaitMs);
  auto* row = found->findChild<QQuickItem*>("peerSearchRow");
  QVERIFY(row);
  // The row asked for bob's profile as it came on screen.
  auto* title = row->findChild<QQuickItem*>("peerSearchRow.title");
  auto* name = row->findChild<QQuickItem*>("peerSearchRow.username");
  QTRY_COMPARE_WITH_TIMEOUT(title->property("text").toString(), QString("Bob Stone"), kWaitMs);
  QVERIFY(name->isVisible());
  QCOMPARE(name->property("text").toString(), QString("bob"));
  auto* avatar = row->findChild<QQuickItem*>("peerSearchRow.avatar");
  QCOMPARE(avatar->property("initials").toString(), QString("BS"));
  QCOMPARE(avatar->property("avatarColor").toString(), QString("#FF9F0A"));
  QVERIFY(!row->findChild<QQuickItem*>("peerSearchRow.trailing")->isVisible());
  shoot(launch, "peer-search-row-chat-list");
  closePeer(*peers_.back());
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    ProfileWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "profile_wiring_test.moc"
