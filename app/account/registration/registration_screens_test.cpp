// Qt Quick Test entry for the sign-up screens: an in-process loopback service
// that the identity exchanges reach, its mailbox for the tests, QR pictures
// of links to read back, and every setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/account/registration/screens_fixture.h"
#include "app/encryption/qr_picture_files.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RegistrationPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

// The last confirmation token the service mailed to an address.
class TestMailbox : public QObject {
  Q_OBJECT

 public:
  kandro::testing::TestService* service = nullptr;
  Q_INVOKABLE QString lastToken(const QString& email) const {
    const auto mail = service->core().identity().mailbox(email.toStdString());
    return mail.empty() ? QString() : QString::fromStdString(mail.back());
  }
  // The path of a new PNG file with a QR code of `text`.
  Q_INVOKABLE QString qrPicture(const QString& text) { return pictures.write(text); }
  kandro::encryption::testing::QRPictureFiles pictures;
};

class RegistrationScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    service_.start();
    mailbox_.service = &service_.service();
    mailbox_.pictures.folder = service_.home();
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestMailbox", &mailbox_);
  }
  void cleanupTestCase() { service_.stop(); }

 private:
  kandro::account::testing::ScreensTestService service_;
  TestMailbox mailbox_;
};

QUICK_TEST_MAIN_WITH_SETUP(registration_screens, RegistrationScreensSetup)
#include "registration_screens_test.moc"
