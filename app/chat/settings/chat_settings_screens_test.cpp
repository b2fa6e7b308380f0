// Qt Quick Test entry for the settings sheet of a chat: a real app state over
// a store in a temporary folder, whose group service names the rooms in
// common that a test sets, and the test double of the session surface,
// which names a moderation account (the report row shows). The tests reach
// them as the `TestChats` singleton. Every setting stays inside a temporary
// folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QDateTime>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/account/test_surfaces.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/private_home.h"
#include "app/media/view/media_image_provider.h"
#include "app/state/app_view_model.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatSettingsPlugin)

namespace {

using namespace kandro;
using MK = store::KandroChatMessage::MessageKind;

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

// The group service as far as the sheet asks it: the rooms in common with a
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

class TestChats : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(QObject* surface READ surface CONSTANT)

 public:
  explicit TestChats(const QString& folder) {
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
    surface_.moderator = QStringLiteral("moderation");
  }

  ~TestChats() override { appVM_.reset(); }

  QObject* appViewModel() const { return appVM_.get(); }
  QObject* surface() { return &surface_; }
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

  // A medium of `type` ("photo", "voice"...) or, for "file", a document
  // from the peer of chat `chatId`.
  Q_INVOKABLE void addItem(const QString& chatId, const QString& type) {
    const auto uuid = store::Uuid::parse(chatId.toStdString());
    const store::ChatPtr chat = uuid ? storage_.chats().chat(*uuid) : nullptr;
    if (!chat) qFatal("no chat to add to");
    const bool file = type == "file";
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), file ? MK::fileNotif : MK::media, chat->peerKandroId(),
        false, store::KandroChatMessage::FileState::idle, store::now());
    m->setMessageId("wire-" + m->id().toString());
    m->setFileId("file-" + m->id().toString());
    if (file) {
      m->setFileName("agenda.pdf");
    } else {
      m->setMediaType(type.toStdString());
    }
    context_->insert(m);
    save();
  }

  // The rooms the group service names in common with `user`.
  Q_INVOKABLE void setCommonGroups(const QString& user, const QStringList& roomIds) {
    auto& rooms = groups_->rooms[user.toStdString()];
    rooms.clear();
    for (const QString& id : roomIds) rooms.push_back(id.toStdString());
  }

  Q_INVOKABLE void clear() {
    storage_.deleteAllData();
    appVM_->reloadChats();
    groups_->rooms.clear();
  }

 private:
  void save() {
    if (!context_->save().ok()) qFatal("the test store did not save");
  }

  NoChatHost host_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  app::AppNotifications notices_;
  CommonGroupsHost* groups_ = nullptr;  // owned by appVM_
  std::unique_ptr<state::AppViewModel> appVM_;
  account::testing::FakeChatSurface surface_;
};

class ChatSettingsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    app::usePrivateHome(home_.path());
    chats_ = std::make_unique<TestChats>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The store and bus the sheet's models take, as the app's start gives
    // them.
    app::provideToEngine(*engine, &chats_->storage());
    app::provideToEngine(*engine, &chats_->notices());
    media::installMediaImageProvider(engine);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestChats", chats_.get());
  }
  void cleanupTestCase() { chats_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestChats> chats_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(chat_settings_screens, ChatSettingsSetup)
#include "chat_settings_screens_test.moc"
