// Qt Quick Test entry for the recovery screens: an in-process loopback
// service that the identity exchanges reach (with an account whose phrase
// the tests know), and every setting inside a temporary folder. With
// KANDRO_SHOTS naming a folder the tests save pictures of the screens there.
#include <QtQml/qqmlextensionplugin.h>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/account/registration/screens_fixture.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/encryption/qr_picture_files.h"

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
    status.noteBackup(event, retryAfter);
  }
  // The encryption status the screens are given.
  kandro::app::E2EEStatus status;
  // The path of a new PNG file with a QR code of `text`.
  Q_INVOKABLE QString qrPicture(const QString& text) { return pictures.write(text); }
  kandro::encryption::testing::QRPictureFiles pictures;
};

class RecoveryScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    service_.start();
    service_.service().core().identity().addLegacyAccount(
        "gina", "gina@example.org", "old-pass", "lamp river cloud stone amber pilot echo frost");
    probe_.pictures.folder = service_.home();
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::app::provideToEngine(*engine, &probe_.status);
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Probe", &probe_);
  }
  void cleanupTestCase() { service_.stop(); }

 private:
  kandro::account::testing::ScreensTestService service_;
  RecoveryProbe probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(recovery_screens, RecoveryScreensSetup)
#include "recovery_screens_test.moc"
