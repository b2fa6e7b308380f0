#include "app/encryption/link_another_device.h"

#include <QQmlEngine>

#include "app/client/confirmation_link_routing.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/kandro_client.h"

namespace kandro::encryption {
namespace {

LinkAnotherDeviceModel::Deps linkAnotherDeps() {
  LinkAnotherDeviceModel::Deps deps;
  deps.pause = [] { return std::make_shared<SteadyLinkAcceptPause>(); };
  return deps;
}

}  // namespace

LinkAnotherDeviceModel::LinkAnotherDeviceModel(QObject* parent)
    : LinkAnotherDeviceModel(linkAnotherDeps(), parent) {
  deps_.acceptor = [this] {
    // The client as it is when the attempts start; a client closed
    // meanwhile answers as one without a handle.
    std::shared_ptr<app::KandroClient> client = status_ != nullptr ? status_->client() : nullptr;
    return Accept(
        [client](const QString& code) { return client && client->e2ee().acceptLink(code); });
  };
}

LinkAnotherDeviceModel::LinkAnotherDeviceModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  worker_.setMaxThreadCount(1);
  notices_.follow(deps_.notices);
}

void LinkAnotherDeviceModel::setE2EEStatus(app::E2EEStatus* status) { status_ = status; }

void LinkAnotherDeviceModel::classBegin() {
  if (status_ == nullptr) status_ = app::providedByEngine<app::E2EEStatus>(qmlEngine(this));
  notices_.followEngineOf(this);
}

LinkAnotherDeviceModel::~LinkAnotherDeviceModel() {
  stop();
  worker_.waitForDone();
}

void LinkAnotherDeviceModel::link(const QString& pasted) { handle(pasted.trimmed()); }

void LinkAnotherDeviceModel::handle(const QString& code) {
  if (stopped_ || pendingCode_ || asking_ || result_ == true) return;
  if (app::confirmationToken(code)) {
    if (app::AppNotifications* bus = notices_.bus()) app::handleConfirmationLink(*bus, code);
    emit confirmationLink(code);
    emit dismissRequested();
    return;
  }
  if (code.startsWith(QLatin1String(kLinkPrefix))) {
    // Nothing leaves this device before the user says yes.
    asking_ = code;
    emit stateChanged();
    return;
  }
  result_ = false;
  noAnswer_ = false;
  emit stateChanged();
}

void LinkAnotherDeviceModel::keepKeys() {
  if (!asking_) return;
  asking_.reset();
  emit stateChanged();
}

void LinkAnotherDeviceModel::giveKeys() {
  if (!asking_ || stopped_) return;
  const QString code = *asking_;
  asking_.reset();
  pendingCode_ = code;
  noAnswer_ = false;
  emit stateChanged();

  const Accept accept = deps_.acceptor ? deps_.acceptor() : Accept();
  pause_ = deps_.pause();
  // The destructor waits for the worker, so `this` outlives the post; an
  // answer still queued when the model goes is dropped with it.
  worker_.start([this, accept, pause = pause_, code] {
    bool linked = false;
    for (int i = 0; i < kAttempts; ++i) {
      if (accept && accept(code)) {
        linked = true;
        break;
      }
      // Stopped: the screen has closed, and nobody waits for an answer.
      if (!pause->wait(kPause)) return;
    }
    QMetaObject::invokeMethod(
        this, [this, linked] { finish(linked); }, Qt::QueuedConnection);
  });
}

void LinkAnotherDeviceModel::finish(bool linked) {
  pendingCode_.reset();
  pause_.reset();
  if (linked) {
    result_ = true;
  } else {
    result_.reset();
    noAnswer_ = true;
  }
  emit stateChanged();
}

void LinkAnotherDeviceModel::stop() {
  if (stopped_) return;
  stopped_ = true;
  if (pause_) pause_->interrupt();
  if (asking_) {
    asking_.reset();
    emit stateChanged();
  }
}

}  // namespace kandro::encryption
