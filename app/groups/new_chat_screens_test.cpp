// Qt Quick Test entry for the group and new-chat screens: a real chat view
// model and app state over a temporary store (in a chat store of their
// own), reachable from the tests as the `TestModels` singleton, and
// every setting inside a temporary folder. The group service runs on a
// manual clock the tests move.
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/chat/chat_test_support.h"
#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/callback_payloads.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/contacts/contacts_services.h"
#include "app/groups/group_service.h"
#include "app/library/library_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/root/root_services_test_support.h"
#include "app/state/app_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MessageRowsPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_ChatListPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_GroupsPlugin)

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

 public:
  explicit TestModels(const QString& folder) {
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
    // Groups: every request is kept for the tests to answer.
    auto groups = std::make_unique<groups::GroupService>(storage_, clock_, notices_);
    groups_ = groups.get();
    groups_->channel().setOperationSink(
        [this](const app::GroupOpPayload& p) -> std::optional<std::string> {
          sentOps_.push_back(p);
          return "r" + std::to_string(sentOps_.size());
        });
    options.groups = std::move(groups);
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));
    connect(&notices_, &app::AppNotifications::showChat, this, [this](const QString& id) {
      shownChats_ << id;
      emit shownChatsChanged();
    });
  }

  ~TestModels() override {
    appVM_.reset();
    screen_.reset();
  }

  QObject* appViewModel() const { return appVM_.get(); }
  QObject* chatViewModel() const { return &screen_->vm(); }
  store::StorageService& storage() { return storage_; }
  app::AppNotifications& notices() { return notices_; }
  QStringList shownChats() const { return shownChats_; }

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

  // A peer's profile answer (the JSON "profile" object) reaching the chat
  // view model's profile store.
  Q_INVOKABLE void answerPeerProfile(const QString& profileJson) {
    screen_->vm().profileStore().handleProfileResult(
        QStringLiteral(R"({"op":"result","profile":%1})").arg(profileJson));
  }

  // A whole user-search answer (its JSON document, as the service sends it)
  // arriving through the app state.
  Q_INVOKABLE void answerSearchDocument(const QString& document) {
    auto answer = app::decodeUserSearchResultPayload(document.toStdString());
    if (!answer.ok()) return;
    appVM_->search().setResults(answer->matches.value_or(std::vector<std::string>{}),
                                answer->channels.value_or(std::vector<app::GroupInfoWire>{}));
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

  // The id of the app state's listed chat with `peer`; "" when not listed.
  Q_INVOKABLE QString listedChat(const QString& peer) const {
    for (const auto& chat : appVM_->chats()) {
      if (chat->peerKandroId() == peer.toStdString()) {
        return QString::fromStdString(chat->id().toString());
      }
    }
    return {};
  }

  // A stored group or channel the user takes part in as `role` (none when
  // empty); `state` "" leaves the group state absent. Answers the chat's id.
  Q_INVOKABLE QString storeGroup(const QString& room, const QString& kind, const QString& title,
                                 const QString& role, const QString& state, const QString& addBy) {
    auto chat = storage_.chats().ensureRoomChat(
        room.toStdString(), kind == "channel" ? store::ChatKind::channel : store::ChatKind::group);
    chat->setTitle(title.toStdString());
    const auto opt = [](const QString& s) {
      return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
    };
    chat->setGroupRole(opt(role));
    chat->setGroupState(opt(state));
    chat->setGroupAddBy(opt(addBy));
    chat->setGroupMembers(3);
    (void)context_->save();
    appVM_->reloadChats();
    return QString::fromStdString(chat->id().toString());
  }

  Q_INVOKABLE void setGroupDesc(const QString& room, const QString& desc) {
    auto chat = storage_.chats().chat(room.toStdString());
    chat->setGroupDesc(desc.toStdString());
    (void)context_->save();
  }

  // A field of a stored chat as text ("" when absent): "role", "state",
  // "title", "desc".
  Q_INVOKABLE QString chatField(const QString& room, const QString& field) {
    auto chat = storage_.chats().chat(room.toStdString());
    if (!chat) return QStringLiteral("<none>");
    std::optional<std::string> v;
    if (field == "role") v = chat->groupRole();
    if (field == "state") v = chat->groupState();
    if (field == "title") v = chat->title();
    if (field == "desc") v = chat->groupDesc();
    return QString::fromStdString(v.value_or(""));
  }

  // Request `n` (from 1) as its JSON object text.
  Q_INVOKABLE QString groupRequest(int n) const {
    return QString::fromStdString(
        app::encodeGroupOpPayload(sentOps_.at(static_cast<std::size_t>(n - 1))));
  }

  Q_INVOKABLE void setEncryptedGroups(bool available) {
    groups_->encryption().setEncryptedGroupsCheck([available] { return available; });
  }

  // Where a screenshot of `name` goes: a PNG under KANDRO_SCREENSHOT_DIR,
  // "" when that is not set.
  Q_INVOKABLE QString screenshotPath(const QString& name) const {
    const QString dir = qEnvironmentVariable("KANDRO_SCREENSHOT_DIR");
    return dir.isEmpty() ? QString() : dir + "/" + name + ".png";
  }

  // Moves the group service's clock on.
  Q_INVOKABLE void advanceClock(double seconds) { clock_.advance(seconds); }

  // The group requests sent so far ("op room" each), and the answer to
  // request `n` (from 1) given as a JSON object text.
  Q_INVOKABLE QStringList groupRequests() const {
    QStringList out;
    for (const auto& p : sentOps_) {
      out << QString::fromStdString(p.op + " " + p.roomId.value_or(""));
    }
    return out;
  }
  Q_INVOKABLE void answerGroup(int n, const QString& reply) {
    auto doc = nlohmann::json::parse(reply.toStdString());
    doc["op"] = sentOps_.at(static_cast<std::size_t>(n - 1)).op;
    doc["req_id"] = "r" + std::to_string(n);
    auto notice =
        app::decodeGroupNotice(nlohmann::json{{"type", "result"}, {"result", doc}}.dump());
    if (notice.ok()) groups_->receive(*notice);
  }

  Q_INVOKABLE void clear() {
    storage_.deleteAllData();
    appVM_->setContacts({});
    appVM_->reloadChats();
    appVM_->search().setResults({}, {});
    shownChats_.clear();
    sentOps_.clear();
    groups_->encryption().setEncryptedGroupsCheck([] { return false; });
    emit shownChatsChanged();
  }

 signals:
  void shownChatsChanged();

 private:
  // Declared before the group service, the view models and the app state
  // that hear and post on it.
  app::AppNotifications notices_;
  NoChatHost host_;
  state::testing::ManualClock clock_{store::now()};
  groups::GroupService* groups_ = nullptr;
  std::vector<app::GroupOpPayload> sentOps_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<chat::testing::ScreenViewModel> screen_;
  std::unique_ptr<state::AppViewModel> appVM_;
  QStringList shownChats_;
};

class NewChatSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    models_ = std::make_unique<TestModels>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The sheets' store and bus, as the app's start gives them.
    kandro::app::provideToEngine(*engine, &models_->storage());
    kandro::app::provideToEngine(*engine, &models_->notices());
    kandro::root::testing::giveRootStandIns(*engine, models_->storage());
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
    kandro::app::giveServices(
        *engine, std::make_unique<kandro::contacts::ContactsServices>(models_->storage()));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestModels", models_.get());
  }
  void cleanupTestCase() { models_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestModels> models_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(new_chat_screens, NewChatSetup)
#include "new_chat_screens_test.moc"
