#include "app/encryption/encryption_prompts.h"

#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include "app/client/e2ee_status.h"

namespace kandro::encryption {
namespace {

EncryptionPromptsModel::Deps promptDeps() {
  EncryptionPromptsModel::Deps deps;
  deps.now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
  deps.after = [](std::chrono::milliseconds delay, std::function<void()> then) {
    // Not tied to the window: the wait runs to its end.
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(then));
  };
  deps.state = [] { return app::E2EEStatus::shared().state(); };
  deps.backupState = [] { return app::E2EEStatus::shared().backupState(); };
  return deps;
}

}  // namespace

EncryptionPromptsModel::EncryptionPromptsModel(QObject* parent)
    : EncryptionPromptsModel(promptDeps(), parent) {}

EncryptionPromptsModel::EncryptionPromptsModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  app::E2EEStatus& status = app::E2EEStatus::shared();
  lastState_ = deps_.state();
  connect(&status, &app::E2EEStatus::stateChanged, this, [this] { stateReported(deps_.state()); });
  connect(&status, &app::E2EEStatus::showUpdateOtherDevicesChanged, this,
          &EncryptionPromptsModel::showUpdateOtherDevicesChanged);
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
  return app::E2EEStatus::shared().showUpdateOtherDevices();
}

void EncryptionPromptsModel::setShowUpdateOtherDevices(bool on) {
  app::E2EEStatus::shared().setShowUpdateOtherDevices(on);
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
