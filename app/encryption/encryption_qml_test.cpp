// Qt Quick Test entry for the encryption module: the verification store the
// engine is given, as QML reaches it, and the values it hands out. `Fixtures` (module
// EncryptionFixtures) gives the QML tests what only the SDK makes: verify
// events and a parsed safety code. Every setting stays in a temporary folder.
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQuickTest>

#include <mutex>
#include <string>
#include <vector>

#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/qml_services.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/safety_code.h"
#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_EncryptionPlugin)

namespace {

using kandro::encryption::E2EEVerifyStore;
using kandro::encryption::VerifyCalls;

// SDK calls that take every run and write down what they were asked.
class RecordingCalls : public VerifyCalls {
 public:
  std::optional<std::string> start(const QString& peer) override {
    note("start " + peer);
    return "run-" + peer.toStdString();
  }
  bool accept(const QString& peer, const QString& runId) override {
    note("accept " + peer + " " + runId);
    return true;
  }
  bool confirm(const QString& peer, const QString& runId, bool match) override {
    note("confirm " + peer + " " + runId + (match ? " yes" : " no"));
    return true;
  }
  bool peerVerified(const QString& peer) override {
    note("verified? " + peer);
    return false;
  }
  QStringList made() const {
    std::lock_guard lk(mu_);
    return made_;
  }

 private:
  void note(const QString& call) {
    std::lock_guard lk(mu_);
    made_.push_back(call);
  }
  mutable std::mutex mu_;
  QStringList made_;
};

class Fixtures : public QObject {
  Q_OBJECT

 public:
  // With KANDRO_SHOTS naming a folder, the tests save pictures of what they
  // show there; "" otherwise.
  Q_INVOKABLE QString shotsFolder() const { return qEnvironmentVariable("KANDRO_SHOTS"); }
  // Puts plain text (no picture) on the clipboard.
  Q_INVOKABLE void setClipboardText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
  }
  // The store the engine is given, as the app's start builds it.
  E2EEVerifyStore& appStore() { return appStore_; }
  // Hands one verify event to the engine's store, as the verify callback does.
  Q_INVOKABLE void feed(const QString& event) { appStore_.handle(event); }
  // A new store of its own over RecordingCalls; it lives until the next one.
  Q_INVOKABLE QObject* newStore() {
    calls_ = std::make_shared<RecordingCalls>();
    store_ = std::make_unique<E2EEVerifyStore>(
        E2EEVerifyStore::Deps{[calls = calls_] { return calls; }});
    QQmlEngine::setObjectOwnership(store_.get(), QQmlEngine::CppOwnership);
    return store_.get();
  }
  // The calls the store of newStore() made so far, in order.
  Q_INVOKABLE QStringList made() const { return calls_ ? calls_->made() : QStringList(); }
  // Hands one verify event to the store of newStore().
  Q_INVOKABLE void feedNew(const QString& event) { store_->handle(event); }
  // Reports this device's encryption state, as the SDK's state event does.
  Q_INVOKABLE void reportState(const QString& state) { status_.applyState(state); }
  // The encryption status the C++ side gave the engine.
  kandro::app::E2EEStatus& status() { return status_; }
  // Whether `store` is the store the C++ side gave the engine.
  Q_INVOKABLE bool isShared(QObject* store) const { return store == &appStore_; }
  // The code of the digits 0123456789 six times over and a board with a
  // black king in the first square and a white pawn in the last.
  Q_INVOKABLE QVariant code() const {
    std::string digits;
    for (int i = 0; i < 6; ++i) digits += "0123456789";
    const std::string board = "k" + std::string(62, '.') + "P";
    const auto parsed = kandro::encryption::SafetyCode::parse(digits, board);
    return parsed ? QVariant::fromValue(*parsed) : QVariant();
  }

 private:
  kandro::app::E2EEStatus status_;
  E2EEVerifyStore appStore_{E2EEVerifyStore::following(status_)};
  std::shared_ptr<RecordingCalls> calls_;
  std::unique_ptr<E2EEVerifyStore> store_;
};

class EncryptionSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::app::lendSingleton(*engine, fixtures_.appStore());
    kandro::app::provideToEngine(*engine, &fixtures_.status());
    qmlRegisterSingletonInstance("EncryptionFixtures", 1, 0, "Fixtures", &fixtures_);
  }

 private:
  QTemporaryDir home_;
  Fixtures fixtures_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(encryption_qml, EncryptionSetup)
#include "encryption_qml_test.moc"
