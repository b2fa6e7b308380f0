#include "app/encryption/link_this_device.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/client/app_language.h"
#include "app/client/e2ee_status.h"

namespace kandro::encryption {
namespace {

LinkThisDeviceModel::Deps linkThisDeps() {
  return {[] { return app::E2EEStatus::shared().linkCode(); },
          [](const QString& password) { return app::E2EEStatus::shared().resetKeys(password); }};
}

}  // namespace

QString linkErrorText(const QString& lastError) {
  if (lastError == QLatin1String("invalid_password")) {
    return app::localizedString("Wrong password");
  }
  if (lastError == QLatin1String("too_many_attempts")) {
    return app::localizedString("Too many attempts. Try again later.");
  }
  return app::localizedString("Couldn't reach the server — check your connection and try again");
}

LinkThisDeviceModel::LinkThisDeviceModel(QObject* parent)
    : LinkThisDeviceModel(linkThisDeps(), parent) {}

LinkThisDeviceModel::LinkThisDeviceModel(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  app::E2EEStatus& status = app::E2EEStatus::shared();
  lastState_ = status.state();
  connect(&status, &app::E2EEStatus::stateChanged, this, &LinkThisDeviceModel::stateChanged);
  connect(&status, &app::E2EEStatus::lastErrorChanged, this,
          &LinkThisDeviceModel::errorTextChanged);
}

QString LinkThisDeviceModel::errorText() const {
  const std::optional<QString> error = app::E2EEStatus::shared().lastError();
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
  const QString state = app::E2EEStatus::shared().state();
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
