// Qt Quick Test entry for the recovery screens: an in-process loopback
// service that the identity exchanges reach (with an account whose phrase
// the tests know), and every setting inside a temporary folder. With
// KANDRO_SHOTS naming a folder the tests save pictures of the screens there.
#include <QtQml/qqmlextensionplugin.h>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "app/account/connection_settings.h"
#include "app/client/app_paths.h"
#include "app/client/e2ee_status.h"
#include "app/client/private_home.h"
#include "app/encryption/qr_picture_files.h"
#include "sdk/mobile/identity_table.h"
#include "testing/service/test_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RegistrationPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RecoveryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class RecoveryProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shots READ shots CONSTANT)

 public:
  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }
  // A key-backup event as the SDK's callback delivers it.
  Q_INVOKABLE void noteBackup(const QString& event, qint64 retryAfter) {
    kandro::app::E2EEStatus::shared().noteBackup(event, retryAfter);
  }
  // The path of a new PNG file with a QR code of `text`.
  Q_INVOKABLE QString qrPicture(const QString& text) { return pictures.write(text); }
  kandro::encryption::testing::QRPictureFiles pictures;
};

class RecoveryScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    probe_.pictures.folder = home_.path();
    service_ = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
    service_->core().identity().addLegacyAccount("gina", "gina@example.org", "old-pass",
                                                 "lamp river cloud stone amber pilot echo frost");
    // The identity exchanges reach the service on its WebSocket port.
    kandro::client::IdentityDialer d = kandro::client::defaultIdentityDialer();
    d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
    d.probe = [](const std::string&, const std::vector<std::string>& modes) {
      std::map<std::string, bool> open;
      for (const auto& m : modes) open[m] = m == "ws";
      return open;
    };
    kandro::mobile::setIdentityDialerForTest(d);
    auto settings = kandro::app::openUserSettings();
    settings->setValue(kandro::account::kSavedAddrKey, QString::fromStdString(service_->wsAddr()));
    settings->setValue(kandro::account::kSavedSkipTlsKey, true);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Probe", &probe_);
  }
  void cleanupTestCase() {
    kandro::mobile::setIdentityDialerForTest(std::nullopt);
    service_.reset();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<kandro::testing::TestService> service_;
  RecoveryProbe probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(recovery_screens, RecoveryScreensSetup)
#include "recovery_screens_test.moc"
