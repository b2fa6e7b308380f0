// Qt Quick Test entry for the lists of what a chat shares: the screens'
// fixture (shared_screens_test_support.h) in a temporary folder, and the notes' voice player on a
// hand-driven speaker. The tests reach them as the `TestShared` singleton. Every setting stays
// inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/rows/message_rows_services.h"
#include "app/chat/shared/shared_content_services.h"
#include "app/chat/shared/shared_media_list_model.h"
#include "app/chat/shared/shared_screens_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_test_support.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SharedContentPlugin)

namespace {

using namespace kandro;
using MK = store::KandroChatMessage::MessageKind;

class TestShared : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes CONSTANT)
  // The files the watched lists opened, in order.
  Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)
  // The chats the lists asked the window to show, in order.
  Q_PROPERTY(QStringList shownChats READ shownChats NOTIFY shownChatsChanged)

 public:
  explicit TestShared(const QString& folder) : folder_(folder), state_(folder) {
    notes::NoteServices::Deps deps;
    deps.output = std::make_unique<media::testing::HandSpeaker>();
    deps.cacheFolder = folder + "/cache";
    deps.notices = &state_.notices();
    notes_ = std::make_unique<notes::NoteServices>(std::move(deps));

    connect(&state_.notices(), &app::AppNotifications::showChat, this, [this](const QString& id) {
      shownChats_ << id;
      emit shownChatsChanged();
    });
  }

  ~TestShared() override { notes_.reset(); }

  QObject* appViewModel() const { return state_.appViewModel(); }
  notes::NoteServices* notes() const { return notes_.get(); }
  QStringList opened() const { return opened_; }
  QStringList shownChats() const { return shownChats_; }
  store::StorageService& storage() { return state_.storage(); }
  app::AppNotifications& notices() { return state_.notices(); }

  // A chat with `peer` ("direct", "group"...); its id.
  Q_INVOKABLE QString addChat(const QString& peer, const QString& title, const QString& kind) {
    return state_.addChat(peer, title, kind);
  }

  // A medium from the peer, `minutesAgo` old and here on the device: a
  // picture for "photo", a second of tone for "voice". Its row id; its file
  // id is "file-" and the row id.
  Q_INVOKABLE QString addMedia(const QString& chatId, const QString& type, int minutesAgo) {
    auto m = message(chatId, MK::media, minutesAgo);
    const std::string id = m->id().toString();
    const QString path = folder_ + "/" + QString::fromStdString(id);
    if (type == "voice") {
      if (!notes::testing::recordNote((path + ".ogg").toStdString(),
                                      notes::testing::tone(440, 48000))) {
        qFatal("the test note was not recorded");
      }
      m->setFilePath((path + ".ogg").toStdString());
      m->setMediaDurationMs(1000);
    } else {
      QImage image(64, 48, QImage::Format_RGB32);
      image.fill(QColor("teal"));
      if (!image.save(path + ".png")) qFatal("the test picture was not written");
      m->setFilePath((path + ".png").toStdString());
      m->setMediaWidth(64);
      m->setMediaHeight(48);
    }
    m->setMediaType(type.toStdString());
    m->setFileState(store::KandroChatMessage::FileState::done);
    state_.save();
    return QString::fromStdString(id);
  }

  // A document from the peer saved on the device as `name`; its row id.
  Q_INVOKABLE QString addFile(const QString& chatId, const QString& name, int minutesAgo) {
    auto m = message(chatId, MK::fileNotif, minutesAgo);
    const QString path = folder_ + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("kept") != 4) {
      qFatal("the test file was not written");
    }
    m->setFileName(name.toStdString());
    m->setFileSize(4);
    m->setFilePath(path.toStdString());
    m->setFileState(store::KandroChatMessage::FileState::done);
    state_.save();
    return QString::fromStdString(m->id().toString());
  }

  // The rooms the group service names in common with `user`.
  Q_INVOKABLE void setCommonGroups(const QString& user, const QStringList& roomIds) {
    state_.setCommonGroups(user, roomIds);
  }

  // The files `list` (a SharedMediaListModel) opens land in `opened`
  // instead of a window.
  Q_INVOKABLE void watchOpens(QObject* list) {
    auto* model = qobject_cast<chat::SharedMediaListModel*>(list);
    if (!model) qFatal("not a shared media list");
    model->setFileOpener([this](const QString& path) {
      opened_ << path;
      emit openedChanged();
    });
  }

  Q_INVOKABLE void clear() {
    notes_->player()->stop();
    state_.clear();
    opened_.clear();
    shownChats_.clear();
  }

 signals:
  void openedChanged();
  void shownChatsChanged();

 private:
  store::MessagePtr message(const QString& chatId, MK kind, int minutesAgo) {
    return state_.addMessage(
        chatId, kind,
        store::dateFromSeconds(QDateTime::currentSecsSinceEpoch() - minutesAgo * 60.0));
  }

  QString folder_;
  chat::testing::SharedScreensState state_;
  std::unique_ptr<notes::NoteServices> notes_;
  QStringList opened_;
  QStringList shownChats_;
};

class SharedSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    app::usePrivateHome(home_.path());
    shared_ = std::make_unique<TestShared>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The store and bus the lists' models take, as the app's start gives
    // them.
    app::provideToEngine(*engine, &shared_->storage());
    app::provideToEngine(*engine, &shared_->notices());
    kandro::media::testing::giveMediaViewStandIns(*engine, &shared_->notices());
    kandro::library::giveLibraryStandIns(*engine);
    app::giveServices(*engine, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(*engine, std::make_unique<chat::SharedContentServices>(nullptr));
    media::installMediaImageProvider(engine);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestShared", shared_.get());
  }
  void cleanupTestCase() { shared_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestShared> shared_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(shared_screens, SharedSetup)
#include "shared_screens_test.moc"
