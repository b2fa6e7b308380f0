// Qt Quick Test entry for the contact screens: a real chat view model and app
// state over a temporary store (in a chat store of their own),
// reachable from the tests as the `TestModels` singleton, and every setting
// inside a temporary folder. With KANDRO_SHOTS naming a folder the tests save
// their screen pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <chrono>
#include <future>
#include "app/chat/chat_test_support.h"
#include "app/chat/detail/chat_detail_services.h"
#include "app/chat/rows/message_rows_services.h"
#include "app/chat/settings/chat_settings_services.h"
#include "app/chat/shared/shared_content_services.h"

#include <QCoreApplication>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/kandro_client.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_view_test_support.h"
#include "app/people/contacts/block_list.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/platform/keychain_store.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/state/app_view_model.h"
#include "app/store/chat_message.h"
#include "app/store/chat_store.h"
#include "testing/service/test_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatListPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_GroupsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ContactsPlugin)

namespace {

using namespace kandro;

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

// The view models the screens are given, the store changes the tests make
// and the chats the screens asked the root window to show.
class TestModels : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(QObject* chatViewModel READ chatViewModel CONSTANT)
  Q_PROPERTY(QStringList shownChats READ shownChats NOTIFY shownChatsChanged)
  Q_PROPERTY(QString fixture READ fixture CONSTANT)
  Q_PROPERTY(QString shots READ shots CONSTANT)

 public:
  explicit TestModels(const QString& folder) : folder_(folder) {
    auto ctx = store::openChatStore(folder.toStdString() + "/store");
    if (!ctx.ok()) qFatal("the test store did not open");
    context_ = *ctx;
    storage_.configure(context_);
    screen_ = std::make_unique<chat::testing::ScreenViewModel>(folder, storage_, notices_);
    chat::testing::sessionOf(screen_->vm()).setSelfId("me");
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &notices_;
    options.settingsFile = folder + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));
    connect(&notices_, &app::AppNotifications::showChat, this, [this](const QString& id) {
      shownChats_ << id;
      emit shownChatsChanged();
    });
  }

  ~TestModels() override {
    disconnectService();
    appVM_.reset();
    screen_.reset();
  }

  // Signs "me" in to a loopback service and starts the shared contact sync
  // (and with it the block list) on that client, as a connect does in the
  // app. False when the client did not connect.
  Q_INVOKABLE bool connectService() {
    if (client_) return true;
    if (!service_) {
      kandro::testing::ServiceOptions o;
      o.tokens = {{"tok-me", "me"}};
      o.features = kandro::testing::servedFeatures();
      service_ = std::make_unique<kandro::testing::TestService>(o);
    }
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = QStringLiteral("tok-me");
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = folder_ + "/downloads";
    auto client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto done = std::async(std::launch::async, [client] { return client->connect(); });
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      QCoreApplication::processEvents();
    }
    if (!done.get().ok()) return false;
    client_ = client;
    sync_.start(client_, "me");
    return true;
  }

  Q_INVOKABLE void disconnectService() {
    if (!client_) return;
    sync_.reset("me");
    bool closed = false;
    client_->close([&closed] { closed = true; });
    while (!closed) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client_.reset();
  }

  // The block requests the service has received.
  Q_INVOKABLE int blockRequests() const {
    int n = 0;
    if (!service_) return n;
    for (const auto& r : service_->core().snapshot()) {
      for (const auto& f : r.frames) {
        if (f.type == 41 && f.payload.find(R"("op":"block")") != std::string::npos) ++n;
      }
    }
    return n;
  }

  QObject* appViewModel() const { return appVM_.get(); }
  QObject* chatViewModel() const { return &screen_->vm(); }
  QStringList shownChats() const { return shownChats_; }
  QString fixture() const { return QStringLiteral(CONTACTS_TESTDATA "/people.vcf"); }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }

  // A fuller contact than addContact makes.
  Q_INVOKABLE QString addCard(const QString& kandroId, const QString& given, const QString& family,
                              const QString& organization, const QStringList& phones,
                              const QStringList& emails, const QString& notes) {
    const auto opt = [](const QString& s) {
      return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
    };
    std::vector<std::string> p, e;
    for (const auto& s : phones) p.push_back(s.toStdString());
    for (const auto& s : emails) e.push_back(s.toStdString());
    auto c = store::Contact::make(store::Uuid::random(), kandroId.toStdString(), opt(given),
                                  opt(family), std::nullopt, opt(organization), std::nullopt, p, e,
                                  opt(notes), std::nullopt, std::nullopt, store::now());
    context_->insert(c);
    (void)context_->save();
    appVM_->setContacts(storage_.chats().allContacts());
    return QString::fromStdString(c->id().toString());
  }

  Q_INVOKABLE void block(const QStringList& ids) {
    blocks_.load(nullptr, "me");
    for (const auto& id : ids) blocks_.setBlocked(id, true);
  }

  Q_INVOKABLE QString contactName(const QString& kandroId) {
    auto c = storage_.chats().contact(kandroId.toStdString());
    return c ? QString::fromStdString(c->displayName().value_or("")) : QString();
  }

  Q_INVOKABLE QString chatTitle(const QString& peer) {
    auto chat = storage_.chats().chat(peer.toStdString());
    return chat ? QString::fromStdString(chat->title()) : QString();
  }

  Q_INVOKABLE void addContact(const QString& kandroId, const QString& given,
                              const QString& family) {
    const auto name = [](const QString& s) {
      return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
    };
    context_->insert(store::Contact::make(store::Uuid::random(), kandroId.toStdString(),
                                          name(given), name(family), std::nullopt, std::nullopt,
                                          std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                          std::nullopt, store::now()));
    (void)context_->save();
    appVM_->setContacts(storage_.chats().allContacts());
  }

  // A user-search answer arriving through the app state.
  Q_INVOKABLE void answerSearch(const QStringList& matches) {
    std::vector<std::string> users;
    for (const QString& m : matches) users.push_back(m.toStdString());
    appVM_->search().setResults(users, {});
  }

  Q_INVOKABLE QStringList searchResults() const { return appVM_->userSearchResultsList(); }

  // The peers of the stored chats, newest first.
  Q_INVOKABLE QStringList chatPeers() {
    QStringList out;
    for (const auto& chat : storage_.chats().allChats()) {
      out << QString::fromStdString(chat->peerKandroId());
    }
    return out;
  }

  // A voice message from `peer` stored in the chat with them; false when
  // there is no such chat.
  Q_INVOKABLE bool addVoiceMessage(const QString& peer) {
    using store::KandroChatMessage;
    for (const auto& chat : storage_.chats().allChats()) {
      if (chat->peerKandroId() != peer.toStdString()) continue;
      auto m = KandroChatMessage::make(store::Uuid::random(), chat->id(),
                                       KandroChatMessage::MessageKind::media, peer.toStdString(),
                                       false, KandroChatMessage::FileState::idle, store::now());
      m->setMessageId("voice-of-" + peer.toStdString());
      m->setFileId("file-of-" + peer.toStdString());
      m->setMediaType("voice");
      context_->insert(m);
      if (!context_->save().ok()) return false;
      // As the app lists a chat once it has a message.
      appVM_->reloadChats();
      return true;
    }
    return false;
  }

  // The id of the app state's listed chat with `peer`; "" when not listed.
  Q_INVOKABLE QString listedChat(const QString& peer) const {
    for (const auto& chat : appVM_->chats()) {
      if (chat->peerKandroId() == peer.toStdString()) {
        return QString::fromStdString(chat->id().toString());
      }
    }
    return {};
  }

  Q_INVOKABLE void clear() {
    storage_.deleteAllData();
    appVM_->setContacts({});
    appVM_->reloadChats();
    appVM_->search().setResults({}, {});
    shownChats_.clear();
    emit shownChatsChanged();
  }

 signals:
  void shownChatsChanged();

 public:
  // The store, block list and contact sync the screens' models take from
  // the engine, as the app's start gives them: the contact screens' through
  // their services, the other screens' (the card's shared media) on the
  // engine.
  void provideTo(QQmlEngine& engine) {
    app::giveServices(engine, std::make_unique<contacts::ContactsServices>(
                                  storage_, contacts::ContactsServices::Parts{
                                                .blockList = &blocks_,
                                                .sync = &sync_,
                                            }));
    app::provideToEngine(engine, &storage_);
    app::provideToEngine(engine, &notices_);
    media::testing::giveMediaViewStandIns(engine, &notices_);
    library::giveLibraryStandIns(engine);
    app::giveServices(
        engine, std::make_unique<profile::ProfileServices>(profile::ProfileServices::Parts{}));
    app::giveServices(engine, std::make_unique<chat::ChatDetailServices>(&blocks_));
    app::giveServices(engine, std::make_unique<chat::ChatSettingsServices>(&blocks_));
    app::giveServices(engine, std::make_unique<chat::MessageRowsServices>(nullptr));
    app::giveServices(engine, std::make_unique<chat::SharedContentServices>(nullptr));
  }

 private:
  static contacts::ContactsSyncDeps syncDeps(store::StorageService& storage,
                                             contacts::BlockList& blocks) {
    contacts::ContactsSyncDeps deps;
    deps.storage = &storage;
    deps.blockList = &blocks;
    return deps;
  }

  // Declared before the view models and the app state that hear and post on
  // it: the bus the screens' engine is given too.
  app::AppNotifications notices_;
  // Declared before the contact sync that writes to it.
  store::StorageService storage_;
  contacts::BlockList blocks_;
  contacts::ContactsSync sync_{syncDeps(storage_, blocks_)};
  NoChatHost host_;
  QString folder_;
  std::unique_ptr<kandro::testing::TestService> service_;
  std::shared_ptr<app::KandroClient> client_;
  std::shared_ptr<store::ModelContext> context_;
  std::unique_ptr<chat::testing::ScreenViewModel> screen_;
  std::unique_ptr<state::AppViewModel> appVM_;
  QStringList shownChats_;
};

class ContactsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    models_ = std::make_unique<TestModels>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    models_->provideTo(*engine);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestModels", models_.get());
  }
  void cleanupTestCase() { models_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestModels> models_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(contacts_screens, ContactsSetup)
#include "contacts_screens_test.moc"
