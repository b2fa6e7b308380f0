#include "app/encryption/link_this_device.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/platform/app_language.h"

namespace kandro::encryption {

QString linkErrorText(const QString& lastError) {
  if (lastError == QLatin1String("invalid_password")) {
    return app::localizedString("Wrong password");
  }
  if (lastError == QLatin1String("too_many_attempts")) {
    return app::localizedString("Too many attempts. Try again later.");
  }
  return app::localizedString("Couldn't reach the server — check your connection and try again");
}

LinkThisDeviceModel::LinkThisDeviceModel(QObject* parent) : LinkThisDeviceModel(Deps{}, parent) {
  deps_.linkCode = [this] {
    return status_ != nullptr ? status_->linkCode() : std::optional<QString>();
  };
  deps_.resetKeys = [this](const QString& password) {
    return status_ != nullptr && status_->resetKeys(password);
  };
}

LinkThisDeviceModel::LinkThisDeviceModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

void LinkThisDeviceModel::setE2EEStatus(app::E2EEStatus* status) {
  if (status == status_) return;
  for (const auto& c : statusConnections_) disconnect(c);
  statusConnections_.clear();
  status_ = status;
  lastState_ = status != nullptr ? status->state() : QString();
  if (status == nullptr) return;
  statusConnections_ = {
      connect(status, &app::E2EEStatus::stateChanged, this, &LinkThisDeviceModel::stateChanged),
      connect(status, &app::E2EEStatus::lastErrorChanged, this,
              &LinkThisDeviceModel::errorTextChanged)};
  emit errorTextChanged();
}

void LinkThisDeviceModel::classBegin() {
  if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
}

QString LinkThisDeviceModel::errorText() const {
  const std::optional<QString> error =
      status_ != nullptr ? status_->lastError() : std::optional<QString>();
  return error ? linkErrorText(*error) : QString();
}

void LinkThisDeviceModel::appear() { refreshCode(); }

void LinkThisDeviceModel::refreshCode() {
  std::optional<QString> next = deps_.linkCode ? deps_.linkCode() : std::nullopt;
  if (next == code_) return;
  code_ = std::move(next);
  emit codeChanged();
}

void LinkThisDeviceModel::stateChanged() {
  // The status publishes every state event; only a change counts.
  const QString state = status_ != nullptr ? status_->state() : QString();
  if (state == lastState_) return;
  lastState_ = state;
  if (state == QLatin1String("ready")) {
    emit dismissRequested();
    return;
  }
  refreshCode();
}

void LinkThisDeviceModel::makeNewKeys(const QString& password) {
  // The outcome arrives as a state ("ready") or an error event.
  if (deps_.resetKeys) deps_.resetKeys(password);
}

void LinkThisDeviceModel::copyCode() const {
  if (!code_) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(*code_);
}

}  // namespace kandro::encryption
