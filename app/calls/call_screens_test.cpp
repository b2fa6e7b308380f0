// Qt Quick Test entry for the call screens: a real call model on a manual
// clock with a client that records what it is asked and answers as told, a
// real app state over a temporary store (installed as the process's shared
// store), all reachable from the tests as the `TestCalls` singleton. With
// KANDRO_SHOTS naming a folder the tests save their pictures there.
#include <algorithm>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/calls/call_state_driver.h"
#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/chat/detail/chat_screen_services_test_support.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/state/app_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/chat_store.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_CallsPlugin)

namespace {

using namespace kandro;
using calls::CallInfo;
using calls::CallState;

class NoChatHost final : public state::ChatHost {
 public:
  state::StateClient* client() override { return nullptr; }
  std::string selfId() const override { return "me"; }
};

class TestCalls : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::calls::CallViewModel* vm READ vm NOTIFY vmChanged)
  Q_PROPERTY(QObject* appViewModel READ appViewModel CONSTANT)
  Q_PROPERTY(QString shots READ shots CONSTANT)

 public:
  explicit TestCalls(const QString& folder) {
    auto ctx = store::openChatStore(folder.toStdString() + "/store");
    if (!ctx.ok()) qFatal("the test store did not open");
    context_ = *ctx;
    storage_.configure(context_);
    state::AppStateOptions options;
    options.storage = &storage_;
    options.notices = &app::AppNotifications::instance();
    options.settingsFile = folder + "/defaults.ini";
    appVM_ = std::make_unique<state::AppViewModel>(host_, std::move(options));
    fresh();
  }

  ~TestCalls() override {
    vm_.reset();
    appVM_.reset();
  }

  calls::CallViewModel* vm() const { return vm_.get(); }
  store::StorageService& storage() { return storage_; }
  QObject* appViewModel() const { return appVM_.get(); }
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }

  // A new call model and client, no contacts, no stored calls or chats.
  Q_INVOKABLE void clear() {
    storage_.deleteAllData();
    appVM_->setContacts({});
    fresh();
  }

  Q_INVOKABLE void advance(double seconds) { clock_.advance(seconds); }

  // --- calls
  Q_INVOKABLE void ring(const QString& id, const QString& peer, const QString& room,
                        const QString& kind) {
    vm_->signalling().onCallInvite(id, peer, room, kind);
  }
  Q_INVOKABLE void place(const QString& peer, const QString& room, const QString& kind) {
    vm_->startCall(peer, room, kind);
  }
  Q_INVOKABLE void ack(const QString& id) {
    const CallInfo* info = vm_->callState().info();
    if (info) vm_->signalling().onInviteAck(id, info->peerID, info->roomID, info->kind);
  }
  Q_INVOKABLE void askConsent(const QString& reason) {
    const CallInfo* info = vm_->callState().info();
    if (info) vm_->signalling().handleConsentRequest(info->roomID, reason);
  }
  // A state no flow reaches, or a screen shown in a chosen state.
  Q_INVOKABLE void setConnecting(const QString& id, const QString& peer) {
    calls::CallStateDriver::assign(*vm_, CallState::connecting({id, peer, "room", "audio", 7}));
  }
  Q_INVOKABLE void setActive(const QString& id, const QString& peer, bool video) {
    calls::CallStateDriver::assign(
        *vm_, CallState::active({id, peer, "room", video ? "video" : "audio", 7}, video));
  }
  Q_INVOKABLE void setEnded(const QString& reason) {
    calls::CallStateDriver::assign(*vm_, CallState::ended(reason));
  }
  // What the SDK answers for the running call's security; "" for no answer.
  Q_INVOKABLE void answerSecurity(const QString& answer) {
    client_->security = answer.isEmpty() ? std::nullopt : std::optional<QString>(answer);
  }
  Q_INVOKABLE void setInviteEncrypted(bool encrypted) {
    client_->encryptedAnswer = encrypted ? 1 : 0;
  }
  Q_INVOKABLE void markIncomingClear(const QString& id) {
    calls::CallStateDriver::markIncomingClear(*vm_, id);
  }
  Q_INVOKABLE void escalationFailed(const QString& room) {
    vm_->signalling().handleEscalationFailure(room);
  }
  Q_INVOKABLE QString stateText() const { return vm_->callState().describe(); }
  // The client's requests, each "name arg …".
  Q_INVOKABLE QStringList requests() const {
    QStringList out;
    for (const auto& r : client_->requests) out << QString::fromStdString(r);
    return out;
  }

  // --- store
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
  // A stored call `minutesAgo` before now; returns its id.
  Q_INVOKABLE QString addEntry(const QString& peer, const QString& kind, bool outgoing,
                               double minutesAgo, double duration, const QString& status) {
    const store::Date at =
        store::dateFromSeconds(store::secondsSince1970(store::now()) - minutesAgo * 60);
    auto e =
        store::CallHistoryEntry::make(store::Uuid::random(), peer.toStdString(), kind.toStdString(),
                                      outgoing, at, duration, status.toStdString(), false);
    context_->insert(e);
    (void)context_->save();
    return QString::fromStdString(e->id().toString());
  }
  // The stored calls' peers, newest first.
  Q_INVOKABLE QStringList storedPeers() const {
    store::FetchDescriptor<store::CallHistoryEntry> d;
    auto rows = context_->fetch(d);
    std::vector<std::shared_ptr<store::CallHistoryEntry>> all =
        rows.ok() ? *rows : std::vector<std::shared_ptr<store::CallHistoryEntry>>();
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a->timestamp() > b->timestamp(); });
    QStringList out;
    for (const auto& e : all) out << QString::fromStdString(e->peerKandroId());
    return out;
  }
  Q_INVOKABLE int unseenCount() const {
    store::FetchDescriptor<store::CallHistoryEntry> d;
    d.predicate = store::call_col::isSeen == false;
    auto n = context_->fetchCount(d);
    return n.ok() ? static_cast<int>(*n) : -1;
  }
  Q_INVOKABLE QString chatId(const QString& peer) const {
    auto chat = storage_.chats().chat(peer.toStdString());
    return chat ? QString::fromStdString(chat->id().toString()).toUpper() : QString();
  }

 signals:
  void vmChanged();

 private:
  void fresh() {
    vm_.reset();
    clock_.advance(100);
    client_ = std::make_shared<calls::testing::RecordingCallClient>();
    calls::CallViewModelDeps deps;
    deps.clock = &clock_;
    deps.storage = &storage_;
    deps.sounds = std::make_shared<calls::testing::CountingSounds>();
    deps.newStreamId = [] { return 4242u; };
    vm_ = std::make_unique<calls::CallViewModel>(std::move(deps), client_);
    vm_->signalling().queryPushOriginCall();
    // Past the hold that follows a connect.
    clock_.advance(10);
    client_->requests.clear();
    emit vmChanged();
  }

  NoChatHost host_;
  std::shared_ptr<store::ModelContext> context_;
  // The screens' store: the QML engine is given it.
  mutable store::StorageService storage_;
  std::unique_ptr<state::AppViewModel> appVM_;
  state::testing::ManualClock clock_{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<calls::testing::RecordingCallClient> client_;
  std::unique_ptr<calls::CallViewModel> vm_;
};

class CallsSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    calls_ = std::make_unique<TestCalls>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestCalls", calls_.get());
    kandro::app::provideToEngine(*engine, &calls_->storage());
    kandro::media::testing::giveMediaViewStandIns(*engine);
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    kandro::chat::testing::giveChatScreenStandIns(*engine);
  }
  void cleanupTestCase() { calls_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestCalls> calls_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(call_screens, CallsSetup)
#include "call_screens_test.moc"
