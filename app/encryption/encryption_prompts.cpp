#include "app/encryption/encryption_prompts.h"

#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"

namespace kandro::encryption {
namespace {

EncryptionPromptsModel::Deps promptDeps() {
  EncryptionPromptsModel::Deps deps;
  deps.now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
  deps.after = [](std::chrono::milliseconds delay, std::function<void()> then) {
    // Not tied to the window: the wait runs to its end.
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(then));
  };
  return deps;
}

}  // namespace

EncryptionPromptsModel::EncryptionPromptsModel(QObject* parent)
    : EncryptionPromptsModel(promptDeps(), parent) {
  deps_.state = [this] { return status_ != nullptr ? status_->state() : QString(); };
  deps_.backupState = [this] {
    return status_ != nullptr ? status_->backupState() : QStringLiteral("none");
  };
  lastState_ = deps_.state();
}

EncryptionPromptsModel::EncryptionPromptsModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (deps_.state) lastState_ = deps_.state();
}

void EncryptionPromptsModel::setE2EEStatus(app::E2EEStatus* status) {
  if (status == status_) return;
  for (const auto& c : statusConnections_) disconnect(c);
  statusConnections_.clear();
  status_ = status;
  if (status == nullptr) return;
  statusConnections_ = {connect(status, &app::E2EEStatus::stateChanged, this,
                                [this] { stateReported(deps_.state()); }),
                        connect(status, &app::E2EEStatus::showUpdateOtherDevicesChanged, this,
                                &EncryptionPromptsModel::showUpdateOtherDevicesChanged)};
  // The state it had when it was given counts as seen.
  lastState_ = deps_.state();
  emit showUpdateOtherDevicesChanged();
}

void EncryptionPromptsModel::classBegin() {
  if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
}

void EncryptionPromptsModel::setLinking(bool on) {
  if (on == linking_) return;
  linking_ = on;
  emit linkingChanged();
}

void EncryptionPromptsModel::setProtecting(bool on) {
  if (on == protecting_) return;
  protecting_ = on;
  emit protectingChanged();
}

bool EncryptionPromptsModel::showUpdateOtherDevices() const {
  return status_ != nullptr && status_->showUpdateOtherDevices();
}

void EncryptionPromptsModel::setShowUpdateOtherDevices(bool on) {
  if (status_ != nullptr) status_->setShowUpdateOtherDevices(on);
}

bool EncryptionPromptsModel::shouldOffer() const {
  return app::protectChatsOfferDue(deps_.state(), deps_.backupState(), app::protectChatsOfferedAt(),
                                   deps_.now());
}

void EncryptionPromptsModel::stateReported(const QString& state) {
  if (state == lastState_) return;
  lastState_ = state;
  if (state == QLatin1String("needs_link")) {
    if (!askedToLink_) {
      askedToLink_ = true;
      setLinking(true);
    }
    return;
  }
  if (state != QLatin1String("ready")) return;
  setLinking(false);
  // The wait may outlive the window; the guard drops its end then.
  QPointer<EncryptionPromptsModel> self(this);
  deps_.after(kOfferDelay, [self] {
    if (!self || !self->shouldOffer()) return;
    app::storeProtectChatsOfferedAt(self->deps_.now());
    self->setProtecting(true);
  });
}

}  // namespace kandro::encryption
