// The sign-in screens' C++ side: saved connection settings and ports, the
// connect panel's decisions, the terms reply and gate, the alert actions.
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/connect_panel_model.h"
#include "app/account/connection_alerts_model.h"
#include "app/account/connection_settings.h"
#include "app/account/server_address.h"
#include "app/account/symbol_icon.h"
#include "app/account/terms_gate.h"
#include "app/account/test_surfaces.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

using namespace kandro::account;
using kandro::account::testing::FakeChatSurface;
using kandro::account::testing::FakeTermsSurface;

class AccountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void serverHostCases_data();
  void serverHostCases();
  void defaultPorts();
  void loadRewritesAddressForTransport_data();
  void loadRewritesAddressForTransport();
  void transportChangeKeepsTypedHost();
  void savedConnectionRoundTripAndDefaults();
  void soundPreferenceKeys();
  void echConfigIsPerUser();

  void usernameFilter_data();
  void usernameFilter();
  void keepSwitchFollowsStoredAddress();
  void mainButtonStates_data();
  void mainButtonStates();
  void mainButtonActions();
  void keepSwitchOnSavesAtOnce();
  void panelFiltersTypedUserNameAndReportsAddress();
  void logoutMessageNamesKeysOnlyWhenReady();

  void termsReply_data();
  void termsReply();
  void termsVersionOrderAndMemory();
  void termsGateAcceptFailureThenSuccess();
  void termsGateSignOutClosesFirst();

  void standardModeClearsOnlyThisUsersConfig();
  void accountNoticeListener();

  void symbolsDrawFromTheirFiles();

 private:
  QTemporaryDir home_;
};

void AccountTest::initTestCase() {
  QVERIFY(home_.isValid());
  qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
}

void AccountTest::init() { kandro::app::openUserSettings()->clear(); }

void AccountTest::serverHostCases_data() {
  QTest::addColumn<QString>("addr");
  QTest::addColumn<QString>("host");  // "<none>" for no value
  QTest::newRow("host and port") << "myhost:8443"
                                 << "myhost";
  QTest::newRow("padded with blanks and tabs") << " \tmyhost \t"
                                               << "myhost";
  QTest::newRow("cut before the last colon") << "a:b:c"
                                             << "a:b";
  QTest::newRow("bare trailing colon") << "myhost:"
                                       << "myhost";
  QTest::newRow("lone colon") << ":"
                              << "<none>";
  QTest::newRow("starts with the colon") << ":8443"
                                         << "<none>";
  QTest::newRow("only blanks") << "   "
                               << "<none>";
  QTest::newRow("bracketed with port") << "[::1]:443"
                                       << "[::1]";
  QTest::newRow("line breaks are kept") << "host\n"
                                        << "host\n";
}

void AccountTest::serverHostCases() {
  QFETCH(QString, addr);
  QFETCH(QString, host);
  const auto got = serverHost(addr);
  QCOMPARE(got.value_or(QStringLiteral("<none>")), host);
}

void AccountTest::defaultPorts() {
  QCOMPARE(transportNames(), QStringList({"auto", "ws", "h2", "h3", "quic", "grpc"}));
  QCOMPARE(defaultTransportPort("ws"), std::optional<int>(8443));
  QCOMPARE(defaultTransportPort("h2"), std::optional<int>(8443));
  QCOMPARE(defaultTransportPort("h3"), std::optional<int>(443));
  QCOMPARE(defaultTransportPort("quic"), std::optional<int>(443));
  QCOMPARE(defaultTransportPort("grpc"), std::optional<int>(9443));
  QVERIFY(!defaultTransportPort("auto"));
  QVERIFY(!defaultTransportPort("WS"));
}

void AccountTest::loadRewritesAddressForTransport_data() {
  QTest::addColumn<QVariant>("storedAddr");  // invalid: absent
  QTest::addColumn<QVariant>("storedTransport");
  QTest::addColumn<QString>("addr");
  QTest::addColumn<QString>("transport");
  const QString svc = serviceHost();
  QTest::newRow("nothing stored") << QVariant() << QVariant() << svc << "auto";
  QTest::newRow("stored port replaced by the transport's")
      << QVariant("myhost:9000") << QVariant("ws") << "myhost:8443"
      << "ws";
  QTest::newRow("auto drops the port") << QVariant("myhost:9000") << QVariant("auto") << "myhost"
                                       << "auto";
  QTest::newRow("absent address with grpc") << QVariant() << QVariant("grpc") << svc + ":9443"
                                            << "grpc";
  QTest::newRow("unknown transport keeps the address")
      << QVariant("myhost:9000") << QVariant("carrier-pigeon") << "myhost:9000"
      << "carrier-pigeon";
}

void AccountTest::loadRewritesAddressForTransport() {
  QFETCH(QVariant, storedAddr);
  QFETCH(QVariant, storedTransport);
  QFETCH(QString, addr);
  QFETCH(QString, transport);
  auto settings = kandro::app::openUserSettings();
  if (storedAddr.isValid()) {
    settings->setValue(kandro::app::stored::kSavedAddr.name(), storedAddr);
  }
  if (storedTransport.isValid()) {
    settings->setValue(kandro::app::stored::kSavedTransport.name(), storedTransport);
  }
  const SavedConnection saved = readSavedConnection(*settings);
  ServerAddress a;
  a.loadSaved(saved.addr, saved.transport);
  QCOMPARE(a.addr(), addr);
  QCOMPARE(a.transport(), transport);
  // What was loaded counts as written automatically: it follows the next
  // transport change.
  QVERIFY(a.addressIsAutoGenerated());
}

void AccountTest::transportChangeKeepsTypedHost() {
  // The connect panel sets the field's text and tells what the user typed.
  const auto type = [](ServerAddress& a, const QString& text) {
    a.setAddr(text);
    a.noteEnteredAddress(text);
  };
  ServerAddress a;
  a.loadSaved(serviceHost(), "auto");
  type(a, "example.net:7000");
  a.setTransport("grpc");
  QCOMPARE(a.addr(), QString("example.net:9443"));
  a.setTransport("auto");
  QCOMPARE(a.addr(), QString("example.net"));

  // An address typed over the service host is no longer automatic, and
  // without a typed host of its own the transport leaves it alone.
  ServerAddress b;
  b.loadSaved(serviceHost(), "auto");
  type(b, serviceHost() + ":1234");
  QVERIFY(!b.addressIsAutoGenerated());
  b.setTransport("ws");
  QCOMPARE(b.addr(), serviceHost() + ":1234");
  // Clearing the field forgets both the typed host and the generated
  // address: the next transport change writes the service's own address.
  type(b, "");
  b.setTransport("grpc");
  QCOMPARE(b.addr(), serviceHost() + ":9443");
}

void AccountTest::savedConnectionRoundTripAndDefaults() {
  auto settings = kandro::app::openUserSettings();
  const SavedConnection defaults = readSavedConnection(*settings);
  QCOMPARE(defaults.addr, serviceHost());
  QCOMPARE(defaults.selfId, QString());
  QCOMPARE(defaults.skipTls, false);
  QCOMPARE(defaults.transport, QString("auto"));

  writeSavedConnection(*settings, {"h:1", "alice_2", true, "quic"});
  auto reread = kandro::app::openUserSettings();
  const SavedConnection back = readSavedConnection(*reread);
  QCOMPARE(back.addr, QString("h:1"));
  QCOMPARE(back.selfId, QString("alice_2"));
  QCOMPARE(back.skipTls, true);
  QCOMPARE(back.transport, QString("quic"));
}

void AccountTest::soundPreferenceKeys() {
  QCOMPARE(vibrationKey(NotificationSoundEvent::messageSent),
           QString("kandro_vibration_enabled_messageSent"));
  QCOMPARE(choiceKey(NotificationSoundEvent::incomingCall),
           QString("kandro_sound_choice_incomingCall"));
}

void AccountTest::echConfigIsPerUser() {
  auto settings = kandro::app::openUserSettings();
  ECHSettingsStore(*settings).setECHConfig("cfg-a", "alice");
  ECHSettingsStore(*settings).setECHConfig("cfg-ignored", "");
  QCOMPARE(ECHSettingsStore(*settings).echConfig("alice").value_or("<none>"), QString("cfg-a"));
  QVERIFY(!ECHSettingsStore(*settings).echConfig("bob"));
  QVERIFY(!ECHSettingsStore(*settings).echConfig(""));
  ECHSettingsStore(*settings).setECHConfig("", "alice");
  QCOMPARE(ECHSettingsStore(*settings).echConfig("alice").value_or("<none>"), QString(""));
}

void AccountTest::usernameFilter_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::newRow("spaces, capitals and dash") << "Alice Smith-2"
                                             << "alicesmith2";
  QTest::newRow("letter outside a-z") << QString::fromUtf8("ÄBC") << "bc";
  QTest::newRow("underscore and digits") << "bob_99"
                                         << "bob_99";
  QTest::newRow("only disallowed") << "@#!"
                                   << "";
  QTest::newRow("no cap on length") << QString(40, u'a') << QString(40, u'a');
  QTest::newRow("decomposed accent composes out") << QString::fromUtf8("e\u0301x") << "x";
}

void AccountTest::usernameFilter() {
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  QCOMPARE(filterUsernameInput(typed), kept);
}

void AccountTest::keepSwitchFollowsStoredAddress() {
  {
    ConnectPanelModel absent;
    QVERIFY(absent.saveSettings());
  }
  kandro::app::openUserSettings()->setValue(kandro::app::stored::kSavedAddr.name(), QString());
  FakeChatSurface vm;
  vm.address()->setAddr("x.example");
  ConnectPanelModel panel;
  panel.setVm(&vm);
  QVERIFY(!panel.saveSettings());
  panel.setSaveSettings(true);
  QCOMPARE(kandro::app::openUserSettings()->value(kandro::app::stored::kSavedAddr.key).toString(),
           QString("x.example"));
  // Showing the panel anew derives the switch from the stored address again.
  kandro::app::openUserSettings()->setValue(kandro::app::stored::kSavedAddr.name(), QString());
  panel.refreshOnAppear();
  QVERIFY(!panel.saveSettings());
}

void AccountTest::mainButtonStates_data() {
  QTest::addColumn<bool>("connected");
  QTest::addColumn<bool>("connecting");
  QTest::addColumn<bool>("disconnecting");
  QTest::addColumn<bool>("stored");
  QTest::addColumn<QString>("user");
  QTest::addColumn<QString>("password");
  QTest::addColumn<int>("label");
  QTest::addColumn<bool>("enabled");
  using B = ConnectPanelModel::MainButton;
  QTest::newRow("filled in") << false << false << false << false << "alice"
                             << "pw" << int(B::Connect) << true;
  QTest::newRow("no user") << false << false << false << false << "  "
                           << "pw" << int(B::Connect) << false;
  QTest::newRow("no password") << false << false << false << false << "alice"
                               << "" << int(B::Connect) << false;
  QTest::newRow("blank password counts") << false << false << false << false << "alice"
                                         << "   " << int(B::Connect) << true;
  QTest::newRow("stored session needs no password") << false << false << false << true << "alice"
                                                    << "" << int(B::Connect) << true;
  QTest::newRow("connecting") << false << true << false << false << "alice"
                              << "pw" << int(B::Connect) << false;
  QTest::newRow("connected with empty fields") << true << false << false << false << ""
                                               << "" << int(B::Disconnect) << true;
  QTest::newRow("disconnecting") << false << false << true << false << "alice"
                                 << "pw" << int(B::Disconnecting) << false;
  QTest::newRow("connected and disconnecting") << true << false << true << false << "alice"
                                               << "pw" << int(B::Disconnect) << false;
}

void AccountTest::mainButtonStates() {
  QFETCH(bool, connected);
  QFETCH(bool, connecting);
  QFETCH(bool, disconnecting);
  QFETCH(bool, stored);
  QFETCH(QString, user);
  QFETCH(QString, password);
  QFETCH(int, label);
  QFETCH(bool, enabled);
  FakeChatSurface vm;
  ConnectPanelModel panel;
  panel.setVm(&vm);
  vm.setConnected(connected);
  vm.setIsConnecting(connecting);
  vm.setIsDisconnecting(disconnecting);
  vm.setUsingStoredSession(stored);
  vm.setSelfId(user);
  panel.setPasswordEntered(!password.isEmpty());
  QCOMPARE(int(panel.mainButton()), label);
  QCOMPARE(panel.mainButtonEnabled(), enabled);
  QCOMPARE(panel.fieldsLocked(), connected || connecting || disconnecting);
}

void AccountTest::mainButtonActions() {
  FakeChatSurface vm;
  ConnectPanelModel panel;
  panel.setVm(&vm);
  vm.setSelfId("alice");
  panel.setPasswordEntered(true);
  vm.address()->setAddr("host:1");
  vm.address()->setSkipTls(true);
  panel.pressMainButton("pw");
  QCOMPARE(vm.connectCalls, 1);
  auto settings = kandro::app::openUserSettings();
  QCOMPARE(settings->value(kandro::app::stored::kAutoConnect.key).toBool(), true);
  QCOMPARE(settings->value(kandro::app::stored::kSavedAddr.key).toString(), QString("host:1"));
  QCOMPARE(settings->value(kandro::app::stored::kSavedSkipTls.key).toBool(), true);

  // A stored session resumes instead of signing in with the password.
  FakeChatSurface stored;
  ConnectPanelModel storedPanel;
  storedPanel.setVm(&stored);
  stored.setSelfId("bob");
  stored.setUsingStoredSession(true);
  storedPanel.pressMainButton();
  QCOMPARE(stored.resumeCalls, 1);
  QCOMPARE(stored.connectCalls, 0);

  // Disconnect asks nothing, stores the settings first when the switch is on.
  stored.setConnected(true);
  stored.address()->setAddr("other:2");
  storedPanel.pressMainButton();
  QCOMPARE(stored.disconnectCalls, 1);
  QCOMPARE(kandro::app::openUserSettings()->value(kandro::app::stored::kSavedAddr.key).toString(),
           QString("other:2"));

  // With the switch off nothing is written.
  storedPanel.setSaveSettings(false);
  stored.setConnected(true);
  stored.address()->setAddr("third:3");
  storedPanel.pressMainButton();
  QCOMPARE(kandro::app::openUserSettings()->value(kandro::app::stored::kSavedAddr.key).toString(),
           QString("other:2"));
}

void AccountTest::keepSwitchOnSavesAtOnce() {
  kandro::app::openUserSettings()->setValue(kandro::app::stored::kSavedAddr.name(), QString());
  FakeChatSurface vm;
  ConnectPanelModel panel;
  panel.setVm(&vm);
  vm.address()->setAddr("saved:9");
  vm.setSelfId("carol");
  panel.setSaveSettings(true);
  auto settings = kandro::app::openUserSettings();
  QCOMPARE(settings->value(kandro::app::stored::kSavedAddr.key).toString(), QString("saved:9"));
  QCOMPARE(settings->value(kandro::app::stored::kSavedSelfId.key).toString(), QString("carol"));
  panel.setSaveSettings(false);
  QCOMPARE(kandro::app::openUserSettings()->value(kandro::app::stored::kSavedSelfId.key).toString(),
           QString("carol"));
}

void AccountTest::panelFiltersTypedUserNameAndReportsAddress() {
  FakeChatSurface vm;
  ConnectPanelModel panel;
  panel.setVm(&vm);
  QSignalSpy selfIdSpy(&vm, &ChatSurface::selfIdChanged);
  vm.setSelfId("Alice Smith-2");
  QCOMPARE(vm.selfId(), QString("alicesmith2"));
  QCOMPARE(selfIdSpy.count(), 2);
  // A typed address is noted as the user's own host: a transport change
  // keeps the host and puts the transport's port on it.
  vm.address()->setAddr("typed.example:1");
  vm.address()->setTransport("grpc");
  QCOMPARE(vm.address()->addr(), QString("typed.example:9443"));
  // Without a panel nothing filters.
  FakeChatSurface bare;
  bare.setSelfId("Bob");
  QCOMPARE(bare.selfId(), QString("Bob"));
}

void AccountTest::logoutMessageNamesKeysOnlyWhenReady() {
  FakeChatSurface vm;
  ConnectPanelModel panel;
  panel.setVm(&vm);
  QCOMPARE(panel.logoutMessage("one", "two"), QString("one"));
  vm.setE2eeState("needs_link");
  QCOMPARE(panel.logoutMessage("one", "two"), QString("one"));
  vm.setE2eeState("ready");
  QCOMPARE(panel.logoutMessage("one", "two"), QString("one\n\ntwo"));
}

void AccountTest::termsReply_data() {
  QTest::addColumn<QVariant>("reply");   // invalid: no reply
  QTest::addColumn<QString>("version");  // "<none>" for no value
  QTest::newRow("no reply") << QVariant() << "<none>";
  QTest::newRow("not json") << QVariant("terms") << "<none>";
  QTest::newRow("array") << QVariant("[1]") << "<none>";
  QTest::newRow("error member") << QVariant(R"({"error":"x","terms_version":"2026-10-04"})")
                                << "<none>";
  QTest::newRow("null error still an error") << QVariant(R"({"error":null})") << "<none>";
  QTest::newRow("version") << QVariant(R"({"terms_version":"2026-10-04"})") << "2026-10-04";
  QTest::newRow("empty object") << QVariant("{}") << "";
  QTest::newRow("version not text") << QVariant(R"({"terms_version":20261004})") << "";
}

void AccountTest::termsReply() {
  QFETCH(QVariant, reply);
  QFETCH(QString, version);
  const auto got =
      parseTermsReply(reply.isValid() ? std::optional<QString>(reply.toString()) : std::nullopt);
  QCOMPARE(got.value_or(QStringLiteral("<none>")), version);
}

void AccountTest::termsVersionOrderAndMemory() {
  QVERIFY(termsVersionIsOutdated(""));
  QVERIFY(termsVersionIsOutdated("2026-10-03"));
  QVERIFY(!termsVersionIsOutdated("2026-10-04"));
  QVERIFY(!termsVersionIsOutdated("2027-01-01"));
  auto settings = kandro::app::openUserSettings();
  QVERIFY(!acceptedTermsVersion(*settings, "alice"));
  rememberAcceptedTerms(*settings, "alice", "");
  rememberAcceptedTerms(*settings, "bob", "2026-10-04");
  QCOMPARE(acceptedTermsVersion(*settings, "alice").value_or("<none>"), QString(""));
  QCOMPARE(settings->value("kandro_terms_accepted_bob").toString(), QString("2026-10-04"));
}

void AccountTest::termsGateAcceptFailureThenSuccess() {
  FakeTermsSurface app;
  app.setTermsPending(true);
  app.answerAutomatically = false;
  TermsGateModel gate;
  gate.setAppVM(&app);
  gate.accept();
  QVERIFY(gate.busy());
  gate.accept();  // ignored while in flight
  QCOMPARE(app.acceptCalls, 1);
  app.answer(false);
  QVERIFY(!gate.busy());
  QVERIFY(gate.failed());
  QVERIFY(app.termsPending());
  gate.accept();
  QVERIFY(!gate.failed());
  app.answer(true);
  QVERIFY(!gate.failed());
  QVERIFY(!app.termsPending());
}

void AccountTest::termsGateSignOutClosesFirst() {
  FakeTermsSurface app;
  app.setTermsPending(true);
  TermsGateModel gate;
  gate.setAppVM(&app);
  bool pendingWhenSignedOut = true;
  connect(&gate, &TermsGateModel::signOutRequested, this,
          [&] { pendingWhenSignedOut = app.termsPending(); });
  gate.signOut();
  QVERIFY(!pendingWhenSignedOut);
}

void AccountTest::standardModeClearsOnlyThisUsersConfig() {
  auto settings = kandro::app::openUserSettings();
  ECHSettingsStore(*settings).setECHConfig("cfg-a", "alice");
  ECHSettingsStore(*settings).setECHConfig("cfg-b", "bob");
  settings.reset();
  FakeChatSurface vm;
  vm.setSelfId("alice");
  vm.storedSession = true;
  ConnectionAlertsModel alerts;
  alerts.setChatVM(&vm);
  alerts.connectInStandardMode();
  auto after = kandro::app::openUserSettings();
  QCOMPARE(ECHSettingsStore(*after).echConfig("alice").value_or("<none>"), QString(""));
  QCOMPARE(ECHSettingsStore(*after).echConfig("bob").value_or("<none>"), QString("cfg-b"));
  QCOMPARE(vm.startedResumes, 1);
  QVERIFY(vm.isConnecting());
  // A resume while connecting starts nothing.
  alerts.tryAgain();
  QCOMPARE(vm.resumeCalls, 2);
  QCOMPARE(vm.startedResumes, 1);
}

void AccountTest::accountNoticeListener() {
  FakeChatSurface vm;
  kandro::app::AppNotifications bus;
  ConnectionAlertsModel alerts(bus);
  alerts.setChatVM(&vm);
  emit bus.accountNotice("first");
  emit bus.accountNotice("Signed out 2 devices.");
  QVERIFY(vm.alerts()->hasAccountNotice());
  QCOMPARE(vm.alerts()->accountNotice(), QString("Signed out 2 devices."));
  emit bus.accountNotice(QString());
  QVERIFY(!vm.alerts()->hasAccountNotice());

  // One the QML engine makes hears the bus that engine was given, or none.
  for (const bool given : {true, false}) {
    QQmlEngine engine;
    if (given) kandro::app::provideToEngine(engine, &bus);
    FakeChatSurface shown;
    ConnectionAlertsModel made;
    QQmlEngine::setContextForObject(&made, engine.rootContext());
    made.classBegin();
    made.setChatVM(&shown);
    emit bus.accountNotice("later");
    QCOMPARE(shown.alerts()->hasAccountNotice(), given);
  }
}

void AccountTest::symbolsDrawFromTheirFiles() {
  // Every name the screens use has a file that draws in the asked colour.
  const QStringList names{"phone",
                          "gearshape",
                          "gearshape.fill",
                          "envelope.fill",
                          "bolt.circle",
                          "key.fill",
                          "trash",
                          "person.crop.circle.badge.plus",
                          "person.fill",
                          "bell.fill",
                          "bell.slash.fill",
                          "exclamationmark.triangle",
                          "person.2",
                          "bubble.right",
                          "bubble.left.and.bubble.right",
                          "eye",
                          "eye.slash",
                          "magnifyingglass",
                          "plus",
                          "circle",
                          "square",
                          "checkmark.circle.fill",
                          "checkmark.square.fill",
                          "xmark.circle.fill",
                          "bell",
                          "photo",
                          "photo.badge.arrow.down",
                          "doc",
                          "photo.on.rectangle",
                          "person.badge.plus",
                          "person.badge.minus",
                          "link",
                          "person.2.badge.gearshape",
                          "rectangle.portrait.and.arrow.right",
                          "doc.on.doc",
                          "checkmark",
                          "square.and.arrow.up",
                          "arrow.triangle.2.circlepath",
                          "bubble.left",
                          "star",
                          "star.slash",
                          "crown"};
  const QColor red(0xd7, 0x00, 0x15);
  for (const QString& name : names) {
    const QImage image = SymbolIcon::render(name, QSize(40, 32), red);
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), QSize(40, 32));
    int inked = 0;
    bool onlyRed = true;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() < 250) continue;
        ++inked;
        onlyRed = onlyRed && c.red() == red.red() && c.green() == 0 && c.blue() == red.blue();
      }
    }
    QVERIFY2(inked > 20, qPrintable(name));
    QVERIFY2(onlyRed, qPrintable(name));
  }
  // The cross of a filled cross circle is cut out, so that it shows in the
  // one colour the circle is drawn in.
  const QImage cross = SymbolIcon::render("xmark.circle.fill", QSize(40, 40), red);
  QVERIFY(cross.pixelColor(20, 20).alpha() < 10);
  QVERIFY(cross.pixelColor(20, 6).alpha() > 250);
  // An unknown name draws nothing rather than a box.
  QVERIFY(SymbolIcon::render("no.such.symbol", QSize(20, 20), red).isNull());
}

QTEST_MAIN(AccountTest)
#include "account_test.moc"
