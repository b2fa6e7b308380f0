#include "app/entry/app_entry.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QtQml/qqmlextensionplugin.h>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>

#include "app/account/session_view_model.h"
#include "app/calls/call_view_model.h"
#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/sdk_chat_client.h"
#include "app/client/confirmation_link_routing.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/client/qml_services.h"
#include "app/client/sdk_bridge.h"
#include "app/diagnostics/diagnostic_log_store.h"
#include "app/entry/app_view_model_surface.h"
#include "app/entry/call_host_adapter.h"
#include "app/entry/chat_report_links.h"
#include "app/entry/instance_socket.h"
#include "app/entry/opened_links.h"
#include "app/groups/group_avatar_store.h"
#include "app/groups/group_service.h"
#include "app/library/emoji_catalogue.h"
#include "app/media/audio/voice_note_speaker.h"
#include "app/media/prep/media_folders.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/view/media_image_provider.h"
#include "app/notes/voice_cache.h"
#include "app/people/contacts/contacts_sync.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_folders.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/owner_only_file.h"
#include "app/platform/push_notification_service.h"
#include "app/root/app_models.h"
#include "app/root/desktop_notices.h"
#include "app/speech/speech_audio.h"
#include "app/state/e2ee_marks_link.h"
#include "app/state/media_events.h"
#include "app/state/receipts.h"
#include "app/state/share_outbox_drain.h"
#include "app/state/share_outbox_watcher.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "app/ui/palette.h"
#include "share-extension/app_wake.h"
#include "share-extension/share_outbox.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RegistrationPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RootPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_EncryptionPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_DevicesPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_NotesPlugin)

namespace kandro::entry {

ParsedCommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Kandro messenger"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption hidden(QStringLiteral("hidden"),
                                  QStringLiteral("Start without showing the main window."));
  const QCommandLineOption dataDir(
      QStringLiteral("data-dir"),
      QStringLiteral("Keep settings and data under <folder> instead of the user's own."),
      QStringLiteral("folder"));
  parser.addOption(help);
  parser.addOption(hidden);
  parser.addOption(dataDir);
  parser.addPositionalArgument(QStringLiteral("link"),
                               QStringLiteral("A confirmation or group invitation link to open."),
                               QStringLiteral("[link]"));

  ParsedCommandLine result;
  if (!parser.parse(arguments)) {
    result.output = parser.errorText() + QStringLiteral("\n");
    result.exitCode = 2;
    return result;
  }
  if (parser.isSet(help)) {
    result.output =
        parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("kandro"));
    return result;
  }
  // One link may follow the options; anything else is refused.
  const QStringList positional = parser.positionalArguments();
  const auto notALink = std::find_if(positional.begin(), positional.end(), [](const QString& a) {
    const QUrl url(a, QUrl::StrictMode);
    return !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty();
  });
  if (notALink != positional.end() || positional.size() > 1) {
    result.output = QStringLiteral("Unexpected argument: %1\n")
                        .arg(notALink != positional.end() ? *notALink : positional[1]);
    result.exitCode = 2;
    return result;
  }
  EntryOptions options;
  options.hidden = parser.isSet(hidden);
  if (!parser.positionalArguments().isEmpty()) options.link = parser.positionalArguments()[0];
  if (parser.isSet(dataDir)) {
    options.dataFolder = parser.value(dataDir);
    if (options.dataFolder.isEmpty()) {
      result.output = QStringLiteral("--data-dir needs a folder\n");
      result.exitCode = 2;
      return result;
    }
  }
  result.options = options;
  return result;
}

void useDataFolder(const QString& folder) {
  const QString root = QDir(folder).absolutePath();
  // A folder made here is the app's own, like the folders it makes in it.
  for (const char* part : {"", "/config", "/data", "/cache"}) {
    app::ensureOwnerOnlyFolder(root + QLatin1String(part));
  }
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
  // A socket of its own: links and shares for this folder reach this app.
  share::useAppSocketFor(root);
}

root::AppModelFactories appModelFactories(AppServices& services) {
  root::AppModelFactories factories;
  // The surfaces made here, in the order `AppModels` makes them: the app
  // state is made with the session view model of `makeChat`, and drives the
  // call model that `makeCall` makes next (connects, acknowledgements and
  // call-status answers).
  struct Made {
    QPointer<account::SessionViewModel> chat;
    QPointer<AppViewModelSurface> app;
  };
  auto made = std::make_shared<Made>();
  factories.makeChat = [made, &services] {
    chat::ChatViewModelDeps deps = chat::sdkDeps();
    deps.storage = &services.storage();
    deps.notices = &services.appNotifications();
    contacts::ContactsSync& contacts = services.contactsSync();
    deps.startContacts = [&contacts](const std::shared_ptr<app::KandroClient>& client,
                                     const QString& selfId) { contacts.start(client, selfId); };
    deps.refresher = &services.sessionRefresher();
    deps.autoDownload = &services.autoDownload();
    account::CredentialChanges::Deps credentials{.sessions = deps.sessions,
                                                 .refresher = deps.refresher};
    account::SessionViewModel::Deps session;
    static_cast<chat::SessionDeps&>(session) = deps;
    session.resetContacts = [&contacts](const QString& account) { contacts.reset(account); };
    // The marks live for the whole run: the wipe forgets them too, or the
    // next account's client would be handed the last one's held messages.
    session.resetEndToEnd = [&services] { services.messageMarks().wipe(); };
    auto surface = std::make_unique<account::SessionViewModel>(
        std::move(session), std::move(credentials), [&deps](chat::SessionView& connection) {
          return std::make_unique<chat::ChatViewModel>(connection, std::move(deps));
        });
    // Report sheets send through this view model and block through the
    // app's block list.
    settings::setReportLinks(std::make_shared<ChatReportLinks>(
        surface->viewModel(), services.storage(), services.blockList()));
    // The sign-out confirmation warns of the keys only while this device's
    // keys are ready; the surface follows the device's key state.
    app::E2EEStatus& keys = services.e2eeStatus();
    surface->setE2eeState(keys.state());
    QObject::connect(&keys, &app::E2EEStatus::stateChanged, surface.get(),
                     [s = surface.get(), &keys] { s->setE2eeState(keys.state()); });
    made->chat = surface.get();
    return surface;
  };
  factories.makeApp = [made,
                       &services](account::ChatSurface& chat) -> std::unique_ptr<root::AppSurface> {
    account::SessionViewModel* surface = made->chat;
    if (surface != &chat) {
      qFatal("Kandro: the app state needs the chat view model made by makeChat");
    }
    state::AppStateOptions options;
    options.storage = &services.storage();
    options.notices = &services.appNotifications();
    // The app's user defaults, where the settings screens and the terms gate
    // keep the read-receipt switch and the accepted terms versions.
    options.settingsFile = app::openUserSettings()->fileName();
    // Messages waiting for their keys get placeholder rows; the marks are the
    // run's, so one link serves every app state.
    options.marks = &services.marksLink();
    // Groups and channels: their operations, notices and typing lines.
    static state::QtStateClock groupClock;
    auto groupService = std::make_unique<groups::GroupService>(services.storage(), groupClock,
                                                               services.appNotifications());
    // The group avatar cache lives with the service and publishes into the
    // chat view model's profile store.
    auto* groupAvatars = new groups::GroupAvatarStore(
        groupClock, profile::ProfileStore::Folders::appDefaults().data, groupService.get());
    groupAvatars->setProfiles(&surface->viewModel().profileStore());
    groupService->useAvatarStore(groupAvatars);
    options.groups = std::move(groupService);
    // The share outbox: the chats offered to `kandro-share`, the drain that
    // sends its entries, and the watcher that runs the drain when one comes.
    options.writeShareTargets = [](const std::vector<state::ShareTarget>& targets) {
      std::vector<share::ShareOutbox::Target> written;
      for (const auto& t : targets) {
        written.push_back({QString::fromStdString(t.peerId), QString::fromStdString(t.title)});
      }
      share::ShareOutbox::writeTargets(written);
    };
    options.notifyArrival = [&notices = services.desktopNotices()](
                                const store::Chat& chat, const store::KandroChatMessage& row) {
      notices.messageArrived(chat, row);
    };
    auto app = std::make_unique<AppViewModelSurface>(surface->viewModel(), std::move(options),
                                                     &services.messageMarks());
    QPointer<AppViewModelSurface> appSurface(app.get());
    chat::ChatViewModel* chatVM = &surface->viewModel();
    // A message the SDK refused to send is marked failed; a sealed media
    // document it sent is recorded with its message.
    state::AppViewModel& appState = app->viewModel();
    QObject::connect(&services.e2eeStatus(), &app::E2EEStatus::sendFailed, &appState,
                     [&appState](const QString& id, const QString& code) {
                       appState.receipts().markSendFailed(id.toStdString(), code.toStdString());
                     });
    QObject::connect(&services.e2eeStatus(), &app::E2EEStatus::sealedMediaSent, &appState,
                     [&appState](const QString& json) {
                       appState.media().recordSealedMediaSent(json.toStdString());
                     });
    // Nothing the user writes leaves before the terms are accepted; what was
    // shared meanwhile waits in the outbox until then.
    QObject::connect(&app->viewModel(), &state::AppViewModel::termsPendingChanged, chatVM,
                     [appSurface, chatVM, chat = QPointer<account::SessionViewModel>(surface)] {
                       if (!appSurface) return;
                       const bool held = appSurface->viewModel().termsPending();
                       chatVM->holdSending(held);
                       if (!held && chat) chat->sendSharedItems();
                     });
    surface->drainShareOutbox = [appSurface, chatVM] {
      if (!appSurface) return;
      state::ShareDrainDeps deps;
      deps.connected = [chatVM] { return chatVM->session().connected() && !chatVM->sendingHeld(); };
      deps.isKnownPeer = [appSurface](const QString& peerId) {
        const auto& targets = appSurface->viewModel().shareTargets();
        return std::any_of(targets.begin(), targets.end(),
                           [&](const auto& t) { return t.peerId == peerId.toStdString(); });
      };
      deps.sendText = [chatVM](const QString& peerId, const QString& text) {
        chatVM->sending().sendText(peerId, text.toStdString(), text.toStdString(), std::nullopt, {},
                                   {}, std::nullopt);
      };
      deps.sendMedia = [chatVM](const QString& path, bool isVideo, const QString& peerId) {
        chatVM->files().sendMedia(path, isVideo, peerId);
      };
      deps.sendFile = [chatVM](const QString& path, const QString& peerId) {
        chatVM->files().sendFile(path, peerId);
      };
      // The media sends take their files from the private folder and remove
      // them there once prepared.
      if (const QString temp = media::privateTempFolder(); !temp.isEmpty()) {
        deps.stagingFolder = temp + QStringLiteral("/shared");
      }
      deps.logActivity = [](const QString& line) { chat::logActivity(line); };
      state::sendSharedItems(deps);
    };
    made->app = app.get();
    auto* watcher = new state::ShareOutboxWatcher(app.get());
    watcher->start([chat = QPointer<account::SessionViewModel>(surface)] {
      if (chat) chat->sendSharedItems();
    });
    return app;
  };
  factories.makeCall = [made, &services]() -> std::unique_ptr<calls::CallSurface> {
    static state::QtStateClock clock;
    calls::CallViewModelDeps deps;
    deps.clock = &clock;
    deps.storage = &services.storage();
    // What the root window and the app state hand over is the chat view
    // model of `makeChat`.
    deps.clientOf = [made](QObject* source) -> std::shared_ptr<calls::CallClient> {
      if (!made->chat || source != &made->chat->viewModel()) return nullptr;
      return callClientOf(made->chat->viewModel());
    };
    deps.media = calls::makeQtCallMediaDevices(services.pulse());
    auto call = std::make_unique<calls::CallViewModel>(std::move(deps));
    if (made->app) made->app->useCallModel(call.get());
    services.desktopNotices().followCalls(call.get());
    return call;
  };
  factories.logActivity = [](const QString& line) { chat::logActivity(line); };
  // The one voice player plays through the system's default output and keeps
  // the levels of the notes it decodes with their messages.
  factories.makeNotes = [&services](std::function<bool()> callIsIdle) {
    notes::NoteServices::Deps deps;
    deps.output = media::makeVoiceNoteSpeaker(services.pulse());
    deps.callIsIdle = std::move(callIsIdle);
    deps.storage = &services.storage();
    deps.notices = &services.appNotifications();
    return std::make_unique<notes::NoteServices>(std::move(deps));
  };
  factories.chatViewModelOf = [made](account::ChatSurface& chat) -> chat::ChatViewModel* {
    return made->chat == &chat ? &made->chat->viewModel() : nullptr;
  };
  factories.appViewModelOf = [made](root::AppSurface& app) -> state::AppViewModel* {
    return made->app == &app ? &made->app->viewModel() : nullptr;
  };
  return factories;
}

void provideModelsTo(QObject& engine, root::AppModels& models) {
  app::lendSingleton(engine, models);
  // Avatars and profile screens read the profiles of the chat view model's
  // one profile store.
  chat::ChatViewModel* chat = models.chatViewModel();
  app::provideToEngine<profile::ProfileStore>(engine, chat ? &chat->profileStore() : nullptr);
}

namespace {

constexpr std::chrono::milliseconds kStoreRetryDelay{15000};
constexpr std::chrono::hours kTempCopyLifetime{24};

}  // namespace

AppEntry::AppEntry(QObject* parent) : QObject(parent) {}

AppEntry::~AppEntry() {
  // The run's store outlives this object; its failure hook points here.
  if (services_) services_->storage().setOptions({});
  // The windows go; the services stay for the rest of the process: the
  // clients' threads, the uploads on the thread pool and the run's chat
  // store outlive this object and still log and post to them.
  engine_.reset();
  static auto* const kept = new std::vector<std::unique_ptr<AppServices>>();
  kept->push_back(std::move(services_));
}

bool AppEntry::start(const EntryOptions& options) {
  // 0. The app's folders, and what an earlier run or another tool left in
  // them, are the user's alone before anything is written there.
  app::keepAppFoldersPrivate();
  // 1. The app language, then the SDK's language: the first call into it.
  app::startAppLanguage(app::setSdkLanguage);
  steps_ << QStringLiteral("language");
  // Every SDK client carries this installation's device secret.
  // The run's services first: the verification store listens for the SDK's
  // verify events from the first one on.
  services_ = std::make_unique<AppServices>();
  app::KandroClient::Services services;
  services.deviceSecret = &app::IdentityService::deviceSecret;
  // ... and turns on end-to-end encryption for its signed-in user, whose
  // events reach the run's status and marks. One key store for every client
  // of the run.
  services.enableE2EE = [keys = std::make_shared<app::E2EEKeyStore>(),
                         &events = services_->e2eeEvents()](app::KandroClient& client) {
    client.enableE2EE(*keys, events);
  };
  app::KandroClient::installDefaultServices(std::move(services));

  // 2. The diagnostic log store.
  diagnostics::DiagnosticLogStore& diagnosticLog = services_->diagnosticLog();
  diagnosticLog.start();
  // Every activity line of the run goes to the services' log from here on.
  services_->activityLog().install();
  steps_ << QStringLiteral("logStore");

  // 3. The chat store: its container, and StorageService on its main context.
  std::optional<std::string> unavailable;
  store::ModelContainerOptions storeOptions;
  storeOptions.historyUnavailable = [&unavailable](const std::string& reason) {
    unavailable = reason;
  };
  // The store's lines, written on the diagnostic log store's queue and waited
  // for.
  const auto writeDiagnosticLine = [&diagnosticLog](const std::string& line) {
    diagnosticLog.write(line);
  };
  storeOptions.diagnosticLog = writeDiagnosticLine;
  auto container = store::sharedModelContainer(storeOptions);
  if (!container.ok()) {
    qFatal("Kandro: the chat store could not be made: %s", container.error().message().c_str());
  }
  services_->storage().configure(container.value()->mainContext());
  store::StorageOptions storageOptions;
  storageOptions.diagnosticLog = writeDiagnosticLine;
  // A stored media path whose folders moved is found again under this one.
  storageOptions.mediaFolder = media::mediaRootFolder().toStdString();
  // The app's own files: deleting a message or chat removes them, and no
  // stored path can make the store remove anything outside these folders.
  storageOptions.fileRoots = {media::mediaRootFolder().toStdString(),
                              media::downloadsFolder().toStdString()};
  // Unsaved rows stay pending in the store's context; a failed save brings
  // the next attempt forward to a fixed delay, and every later save tries too.
  storeRetry_ = std::make_unique<state::StoreSaveRetry>(services_->storage(), kStoreRetryDelay);
  storageOptions.saveFailed = [retry = storeRetry_.get()](const std::string&) {
    retry->saveFailed();
  };
  // A voice note's decoded sound, kept to play it again, goes with the last
  // message of its file.
  storageOptions.fileIdReleased = [](const std::string& fileId) {
    QFile::remove(notes::voiceCacheURL(QString::fromStdString(fileId)));
  };
  services_->storage().setOptions(std::move(storageOptions));
  steps_ << QStringLiteral("storeContainer");

  // Copies for sends that an earlier run left behind in the private
  // temporary folder; a day's grace keeps a second instance's fresh ones.
  media::sweepPrivateTempFolder(kTempCopyLifetime);
  // The clear sound that a transcription of an earlier run left behind (its
  // job ended with the run): never kept, whatever its age.
  speech::removePreparedAudio(media::privateTempFolder());
  // Nor the clear sound of the voice notes it played: decoded again when
  // played again.
  notes::removeVoiceCache();

  // 4. The shared view models.
  // Like the services, they stay for the rest of the process.
  models_ = new root::AppModels(appModelFactories(*services_));
  steps_ << QStringLiteral("appModels");

  // 5. The windows.
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  services_->palette().applyAppTheme();
  engine_ = std::make_unique<QQmlApplicationEngine>();
  engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
  services_->provideTo(*engine_);
  provideModelsTo(*engine_, *models_);
  // The pictures of media bubbles and of the viewer, decoded off this thread.
  media::installMediaImageProvider(engine_.get());
  const auto reason = container.value()->historyUnavailableReason();
  engine_->setInitialProperties({
      {QStringLiteral("startHidden"), options.hidden},
      {QStringLiteral("historyUnavailableReason"),
       reason ? QString::fromStdString(*reason) : QString()},
      {QStringLiteral("historyReadOnlyCopy"), container.value()->isReadOnlyCopy()},
  });
  engine_->load(QUrl(QStringLiteral("qrc:/qt/qml/Kandro/Root/MainWindow.qml")));
  if (engine_->rootObjects().isEmpty()) {
    return false;
  }
  steps_ << QStringLiteral("windows");
  // After the windows: a `kandro-share` that finds the socket counts on the
  // outbox watcher, which the app models have started.
  instanceSocket_ = std::make_unique<InstanceSocket>(
      [links = &services_->groupLinks(), bus = &services_->appNotifications()](
          const QString& link) { openLink(link, *links, *bus); });
  instanceSocket_->listen();
  // The root window takes a parked token or group link at its start and
  // listens for the next ones, so the link of this start is acted on like a
  // handed-over one.
  if (!options.link.isEmpty()) {
    openLink(options.link, services_->groupLinks(), services_->appNotifications());
  }
  // Once the start is through: the emoji picker's catalogue, made off this
  // thread, so that its first opening shows the grid at once.
  QTimer::singleShot(0, this, [] { library::EmojiCatalog::loadAhead(); });
  return true;
}

QQuickWindow* AppEntry::mainWindow() const {
  if (!engine_ || engine_->rootObjects().isEmpty()) {
    return nullptr;
  }
  return qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
}

QQuickWindow* AppEntry::callWindow() const {
  QQuickWindow* main = mainWindow();
  return main ? main->property("callWindow").value<QQuickWindow*>() : nullptr;
}

}  // namespace kandro::entry
