// Qt Quick Test entry for the lists of what a chat shares: a real app state
// over a store in a temporary folder, whose group service names the rooms
// in common that a test sets, and the notes' voice player on a hand-driven
// speaker. The tests reach them as the `TestShared` singleton. Every setting
// stays inside a temporary folder.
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

#include "app/chat/shared/shared_media_list_model.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/private_home.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/view/media_image_provider.h"
#include "app/notes/note_services.h"
#include "app/notes/notes_test_support.h"
#include "app/state/app_view_model.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_SharedContentPlugin)

namespace {

using namespace kandro;
using MK = store::KandroChatMessage::MessageKind;

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

// The group service as far as the lists ask it: the rooms in common with a
// user, answered at once.
class CommonGroupsHost final : public state::GroupHost {
 public:
  void setHooks(state::GroupServiceHooks) override {}
  void loadAvatars(const std::string&) override {}
  void attachClient(state::StateClient&) override {}
  void refreshList() override {}
  void transportDisconnected() override {}
  void commonGroups(const std::string& userId,
                    std::function<void(std::vector<std::string>)> done) override {
    auto it = rooms.find(userId);
    done(it == rooms.end() ? std::vector<std::string>{} : it->second);
  }

  std::map<std::string, std::vector<std::string>> rooms;
};

class TestShared : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes CONSTANT)
  // The files the watched lists opened, in order.
  Q_PROPERTY(QStringList opened READ opened NOTIFY openedChanged)
  // The chats the lists asked the window to show, in order.
  Q_PROPERTY(QStringList shownChats READ shownChats NOTIFY shownChatsChanged)

 public:
  explicit TestShared(const QString& folder) : folder_(folder) {
    auto ctx = store::openChatStore(folder.toStdString() + "/store");
    if (!ctx.ok()) qFatal("the test store did not open");
    context_ = *ctx;
    storage_.configure(context_);
    auto groups = std::make_unique<CommonGroupsHost>();
    groups_ = groups.get();
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.groups = std::move(groups);
    options.settingsFile = folder + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));

    notes::NoteServices::Deps deps;
    deps.output = std::make_unique<media::testing::HandSpeaker>();
    deps.cacheFolder = folder + "/cache";
    deps.notices = &notices_;
    notes_ = std::make_unique<notes::NoteServices>(std::move(deps));

    connect(&notices_, &app::AppNotifications::showChat, this, [this](const QString& id) {
      shownChats_ << id;
      emit shownChatsChanged();
    });
  }

  ~TestShared() override {
    notes_.reset();
    appVM_.reset();
  }

  QObject* appViewModel() const { return appVM_.get(); }
  notes::NoteServices* notes() const { return notes_.get(); }
  QStringList opened() const { return opened_; }
  QStringList shownChats() const { return shownChats_; }
  store::StorageService& storage() { return storage_; }
  app::AppNotifications& notices() { return notices_; }

  // A chat with `peer` ("direct", "group"...); its id.
  Q_INVOKABLE QString addChat(const QString& peer, const QString& title, const QString& kind) {
    const auto when = store::now();
    auto chat = store::Chat::make(store::Uuid::random(), peer.toStdString(), std::nullopt,
                                  title.toStdString(), when, when, 0, false);
    chat->setKindRaw(kind.toStdString());
    context_->insert(chat);
    save();
    appVM_->reloadChats();
    return QString::fromStdString(chat->id().toString());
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
    save();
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
    save();
    return QString::fromStdString(m->id().toString());
  }

  // The rooms the group service names in common with `user`.
  Q_INVOKABLE void setCommonGroups(const QString& user, const QStringList& roomIds) {
    auto& rooms = groups_->rooms[user.toStdString()];
    rooms.clear();
    for (const QString& id : roomIds) rooms.push_back(id.toStdString());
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
    storage_.deleteAllData();
    appVM_->reloadChats();
    groups_->rooms.clear();
    opened_.clear();
    shownChats_.clear();
  }

 signals:
  void openedChanged();
  void shownChatsChanged();

 private:
  store::MessagePtr message(const QString& chatId, MK kind, int minutesAgo) {
    const auto uuid = store::Uuid::parse(chatId.toStdString());
    const store::ChatPtr chat = uuid ? storage_.chats().chat(*uuid) : nullptr;
    if (!chat) qFatal("no chat to add to");
    const auto when =
        store::dateFromSeconds(QDateTime::currentSecsSinceEpoch() - minutesAgo * 60.0);
    auto m = store::KandroChatMessage::make(store::Uuid::random(), chat->id(), kind,
                                            chat->peerKandroId(), false,
                                            store::KandroChatMessage::FileState::idle, when);
    m->setMessageId("wire-" + m->id().toString());
    m->setFileId("file-" + m->id().toString());
    context_->insert(m);
    return m;
  }

  void save() {
    if (!context_->save().ok()) qFatal("the test store did not save");
  }

  QString folder_;
  NoChatHost host_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  app::AppNotifications notices_;
  CommonGroupsHost* groups_ = nullptr;  // owned by appVM_
  std::unique_ptr<state::AppViewModel> appVM_;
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
