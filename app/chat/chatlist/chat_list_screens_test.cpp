// Qt Quick Test entry for the chat list screens: a real app state over a
// store in a temporary folder (a chat store of its own), reachable from
// the tests as the `TestModels` singleton. Every setting stays inside a
// temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/root/root_services_test_support.h"
#include "app/state/app_view_model.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatListPlugin)

namespace {

using namespace kandro;

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

// The app state the screens are given, and the store changes the tests make.
class TestModels : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)

 public:
  explicit TestModels(const QString& folder) {
    auto ctx = store::openChatStore(folder.toStdString() + "/store");
    if (!ctx.ok()) qFatal("the test store did not open");
    context_ = *ctx;
    storage_.configure(context_);
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = folder + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));
  }

  QObject* appViewModel() const { return appVM_.get(); }
  store::StorageService& storage() { return storage_; }
  app::AppNotifications& notices() { return notices_; }

  // A chat whose last message `body` (none when empty) is `minutesAgo` old;
  // returns the chat's id.
  Q_INVOKABLE QString addChat(const QString& peer, const QString& title, const QString& kind,
                              int unread, const QString& body, int minutesAgo) {
    const auto when =
        store::dateFromSeconds(QDateTime::currentSecsSinceEpoch() - minutesAgo * 60.0);
    auto chat = store::Chat::make(store::Uuid::random(), peer.toStdString(), std::nullopt,
                                  title.toStdString(), when, when, unread, false);
    chat->setKindRaw(kind.toStdString());
    context_->insert(chat);
    if (!body.isEmpty()) {
      auto m = store::KandroChatMessage::make(
          store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text,
          peer.toStdString(), false, store::KandroChatMessage::FileState::idle, when);
      m->setBody(body.toStdString());
      context_->insert(m);
    }
    (void)context_->save();
    appVM_->reloadChats();
    return QString::fromStdString(chat->id().toString());
  }

  // A new message from the chat's peer, as one that arrives: the chat's last
  // message time becomes now and its unread count grows by one.
  Q_INVOKABLE void receiveMessage(const QString& chatId, const QString& body) {
    const auto uuid = store::Uuid::parse(chatId.toStdString());
    const store::ChatPtr chat = uuid ? storage_.chats().chat(*uuid) : nullptr;
    if (!chat) qFatal("no chat to receive a message in");
    const auto when = store::now();
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat->id(), store::KandroChatMessage::MessageKind::text,
        chat->peerKandroId(), false, store::KandroChatMessage::FileState::idle, when);
    m->setBody(body.toStdString());
    context_->insert(m);
    chat->setLastMessageAt(when);
    chat->setUnreadCount(chat->unreadCount() + 1);
    if (!context_->save().ok()) qFatal("the test store did not save");
    appVM_->reloadChats();
  }

  // The service's answer to a user search: the people and channels found.
  Q_INVOKABLE void answerSearch(const QStringList& people, const QStringList& channels) {
    std::vector<std::string> users;
    for (const QString& p : people) users.push_back(p.toStdString());
    std::vector<app::GroupInfoWire> found;
    for (const QString& name : channels) {
      app::GroupInfoWire channel;
      channel.roomId = "room-" + name.toLower().toStdString();
      channel.type = "channel";
      channel.name = name.toStdString();
      channel.members = 12;
      found.push_back(std::move(channel));
    }
    appVM_->search().setResults(users, found);
  }

  // Deletes now the objects whose deletion was deferred (deleteLater), ahead
  // of the window's next frame.
  Q_INVOKABLE void deleteDeferred() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Q_INVOKABLE bool chatExists(const QString& id) {
    const auto uuid = store::Uuid::parse(id.toStdString());
    return uuid && storage_.chats().chat(*uuid) != nullptr;
  }

  Q_INVOKABLE void clear() {
    storage_.deleteAllData();
    appVM_->reloadChats();
  }

 private:
  NoChatHost host_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  app::AppNotifications notices_;
  std::unique_ptr<state::AppViewModel> appVM_;
};

class ChatListSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    models_ = std::make_unique<TestModels>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The chat store and bus the screens' models take, as the app's start
    // gives them.
    kandro::app::provideToEngine(*engine, &models_->storage());
    kandro::app::provideToEngine(*engine, &models_->notices());
    kandro::media::testing::giveMediaViewStandIns(*engine, &models_->notices());
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
    kandro::root::testing::giveRootStandIns(*engine, models_->storage());
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestModels", models_.get());
  }
  void cleanupTestCase() { models_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestModels> models_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(chat_list_screens, ChatListSetup)
#include "chat_list_screens_test.moc"
