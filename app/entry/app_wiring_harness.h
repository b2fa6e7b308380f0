// The program's view models wired together against the in-process loopback
// service, for the scenario tests that drive them (test only): `Launch` is
// one start of the app (one `AppModels` made from the program's factories
// plus a window with the root view over it; a second over the same folders
// is the next launch), and `AppWiringHarness` the service, accounts, peers
// and the steps a user takes that the scenarios share.
//
// Thread safety: main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "app/account/chat_surface.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_entry.h"
#include "app/root/app_models.h"
#include "app/root/root_surfaces.h"
#include "app/root/root_view_model.h"
#include "testing/service/test_service.h"

namespace kandro::entry::testing {

using root::AppModels;

inline constexpr int kWaitMs = 60000;

// The root view in a window, over the models given as `models`.
inline constexpr const char* kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Root

ApplicationWindow {
    id: window
    required property QtObject models
    readonly property alias rootView: rootView
    width: 1040
    height: 700
    visible: true
    RootView {
        id: rootView
        anchors.fill: parent
        chatVM: window.models.chat
        appVM: window.models.app
        callVM: window.models.call
        chatViewModel: window.models.chatViewModel
        appViewModel: window.models.appViewModel
    }
}
)";

// One launch of the app: the shared view models and the main window.
class Launch {
 public:
  Launch() : models_(std::make_unique<AppModels>(kandro::entry::appModelFactories())) {
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine_);
    component.setData(kWindowQml, QUrl(QStringLiteral("qrc:/test/LaunchWindow.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("models"), QVariant::fromValue<QObject*>(models_.get())}});
    if (!made) {
      qWarning().noquote() << component.errorString();
    }
    window_.reset(qobject_cast<QQuickWindow*>(made));
  }

  ~Launch() {
    // The screens go before the view models they show.
    window_.reset();
    models_.reset();
  }

  bool ok() const { return window_ != nullptr; }
  AppModels& models() { return *models_; }
  kandro::account::ChatSurface& chat() { return *models_->chat(); }
  kandro::root::AppSurface& app() { return *models_->app(); }
  QQuickWindow& window() { return *window_; }
  kandro::root::RootViewModel& root() {
    auto* view = window_->property("rootView").value<QQuickItem*>();
    return *view->property("model").value<kandro::root::RootViewModel*>();
  }
  // An object of the window by name: items through the visual tree (the
  // delegates of repeaters have no object parent), anything else by parent.
  template <typename T = QObject>
  T* find(const char* name) {
    const QString wanted = QString::fromLatin1(name);
    if (QQuickItem* item = findItem(window_->contentItem(), wanted)) {
      if (T* found = qobject_cast<T*>(item)) {
        return found;
      }
    }
    return window_->findChild<T*>(wanted);
  }
  // Every item of the window with that name, in the order of the visual tree.
  QList<QQuickItem*> findItems(const char* name) {
    QList<QQuickItem*> found;
    collectItems(window_->contentItem(), QString::fromLatin1(name), found);
    return found;
  }

 private:
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) {
      return nullptr;
    }
    if (from->objectName() == name) {
      return from;
    }
    for (QQuickItem* child : from->childItems()) {
      if (QQuickItem* found = findItem(child, name)) {
        return found;
      }
    }
    return nullptr;
  }

  static void collectItems(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    if (!from) {
      return;
    }
    if (from->objectName() == name) {
      found << from;
    }
    for (QQuickItem* child : from->childItems()) {
      collectItems(child, name, found);
    }
  }

  std::unique_ptr<AppModels> models_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

class AppWiringHarness {
 protected:
  struct Account {
    QString user;
    QString password;
    QString accessToken;
  };

  // (Re)starts the loopback service with `options` and points the sign-in's
  // identity dialer at it.
  void startService(kandro::testing::ServiceOptions options);
  // Stops it and puts the SDK's own identity dialer back.
  void stopService();
  // After a failed scenario: the app's activity log, to see what the
  // connection did.
  static void dumpActivityIfFailed();
  Account registerUser(const std::string& user);
  // The connection settings a user would pick for the loopback service.
  void saveLoopbackConnection();
  // Remembers the current terms as accepted by `user`, so the gate stays shut.
  void rememberTermsAccepted(const QString& user);
  // Points the panel at the service (a saved port does not survive a start).
  void pointAtService(Launch& launch);
  void signIn(Launch& launch, const Account& account);
  // A bare SDK client of `account`, connected; null when it could not connect.
  // Without `encrypted` it never turns on end-to-end encryption, whatever
  // the process-wide client services say.
  std::shared_ptr<kandro::app::KandroClient> connectPeer(const Account& account,
                                                         const QString& downloads,
                                                         bool encrypted = true);
  static void click(QQuickItem* item);
  // With KANDRO_SCREENSHOT set to a file name, saves the window there as a
  // picture: what the scenario shows at that point.
  static void saveScreenshotIfAsked(Launch& launch);
  // Opens the chat of the chat list's row called `rowName` as a user does;
  // the open chat's message rows in `rows` (null when it did not open).
  static void openChat(Launch& launch, const QByteArray& rowName, QAbstractItemModel** rows);
  // Closes a peer's client and waits until the close has finished.
  static void closePeer(kandro::app::KandroClient& peer);
  // Enters `password` in the panel's password field, as typing does.
  static void typePassword(Launch& launch, const QString& password);
  // The first device of an account says once, in a modal notice, that
  // encryption is on; closes it with its button as a user does.
  static void closeEncryptionNotice(Launch& launch);

  std::unique_ptr<kandro::testing::TestService> service_;
  QString wsAddr_;
};

// The scenario programs' main: a fresh home folder for the process (the
// chat store and the keychain are per process), no session bus but a
// private one, a widgets application as the program is (its file dialogs
// need one); `run` then runs the scenarios and gives the exit code.
int runScenarios(int argc, char** argv, const std::function<int(int, char**)>& run);

}  // namespace kandro::entry::testing
