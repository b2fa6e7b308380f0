// Qt Quick Test entry for the sign-up screens: an in-process loopback service
// that the identity exchanges reach, its mailbox for the tests, QR pictures
// of links to read back, and every setting inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "app/account/connection_settings.h"
#include "app/client/app_paths.h"
#include "app/client/private_home.h"
#include "app/encryption/qr_picture_files.h"
#include "sdk/mobile/identity_table.h"
#include "testing/service/test_service.h"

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
    kandro::app::usePrivateHome(home_.path());
    service_ = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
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
    mailbox_.service = service_.get();
    mailbox_.pictures.folder = home_.path();
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestMailbox", &mailbox_);
  }
  void cleanupTestCase() {
    kandro::mobile::setIdentityDialerForTest(std::nullopt);
    service_.reset();
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<kandro::testing::TestService> service_;
  TestMailbox mailbox_;
};

QUICK_TEST_MAIN_WITH_SETUP(registration_screens, RegistrationScreensSetup)
#include "registration_screens_test.moc"
