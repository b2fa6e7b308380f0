// Qt Quick Test entry for the devices page: an account on the in-process
// loopback service signed in from three devices (the others first, this one
// last), and a session surface whose client is this device's, connected
// with its token. The tests reach them as the `TestDevices` singleton.
// Every setting stays inside a temporary folder.
#include <QtQml/qqmlextensionplugin.h>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/account/test_surfaces.h"
#include "app/client/kandro_client.h"
#include "app/platform/keychain_store.h"
#include "app/platform/private_home.h"
#include "sdk/client/account/identity_client.h"
#include "testing/service/test_service.h"

Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_DevicesPlugin)

namespace {

using namespace kandro;
using namespace std::chrono_literals;

// The test double of the session surface with a real, connected client.
class SignedInSurface : public account::testing::FakeChatSurface {
  Q_OBJECT

 public:
  std::shared_ptr<app::KandroClient> kandroClient() const override { return client; }

  std::shared_ptr<app::KandroClient> client;
};

// Runs the main thread's events until `done` is ready.
template <typename T>
T waitFor(std::future<T>& done) {
  while (done.wait_for(10ms) != std::future_status::ready) QCoreApplication::processEvents();
  return done.get();
}

class TestDevices : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* surface READ surface CONSTANT)
  // The other devices' names, oldest sign-in first.
  Q_PROPERTY(QStringList otherNames READ otherNames CONSTANT)

 public:
  explicit TestDevices(const QString& folder) {
    service_ = std::make_unique<kandro::testing::TestService>(kandro::testing::ServiceOptions{});
    if (!service_->core().identity().addAccount(kUser, kPassword)) qFatal("no test account");
    for (const auto& [label, platform] :
         {std::pair{"Work Laptop", "macos"}, std::pair{"Pocket Phone", "ios"}}) {
      otherNames_ << QString::fromUtf8(label);
      signIn(label, platform);
    }
    const std::string access = signIn("This Desktop", "linux");

    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = QString::fromStdString(access);
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = folder + "/downloads";
    auto client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto connected = std::async(std::launch::async, [client] { return client->connect(); });
    if (!waitFor(connected).ok()) qFatal("this device did not connect");
    surface_.client = client;
  }

  ~TestDevices() override {
    bool closed = false;
    surface_.client->close([&closed] { closed = true; });
    while (!closed) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    surface_.client.reset();
  }

  QObject* surface() { return &surface_; }
  QStringList otherNames() const { return otherNames_; }

 private:
  static constexpr const char* kUser = "mira";
  static constexpr const char* kPassword = "correct horse battery";

  // Signs the account in from a device of its own; the session's access
  // token.
  std::string signIn(const std::string& label, const std::string& platform) {
    auto login = std::async(std::launch::async, [this, label, platform] {
      client::IdentityDialer d = client::defaultIdentityDialer();
      d.addrFor = [](std::string_view addr, std::string_view) { return std::string(addr); };
      auto id = client::dialIdentityWith(
          {client::WithIdentityAddr(service_->wsAddr()), client::WithIdentityMode("ws"),
           client::WithIdentityInsecure(), client::WithIdentityTimeout(20s)},
          d);
      if (!id.ok()) return std::string();
      auto reply = (*id)->LoginFrom(kUser, kPassword, label, platform, "2.4");
      (void)(*id)->Close();
      return reply.err.ok() ? reply.record.AccessToken : std::string();
    });
    std::string access = waitFor(login);
    if (access.empty()) qFatal("the test account did not sign in");
    return access;
  }

  std::unique_ptr<kandro::testing::TestService> service_;
  SignedInSurface surface_;
  QStringList otherNames_;
};

class DevicesSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    app::usePrivateHome(home_.path());
    devices_ = std::make_unique<TestDevices>(home_.path());
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "TestDevices", devices_.get());
  }
  void cleanupTestCase() { devices_.reset(); }

 private:
  QTemporaryDir home_;
  std::unique_ptr<TestDevices> devices_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(devices_screens, DevicesSetup)
#include "devices_screens_test.moc"
