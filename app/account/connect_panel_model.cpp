#include "app/account/connect_panel_model.h"

#include "app/account/connection_settings.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::account {

namespace {

bool savedAddressIsEmptyText() {
  const auto settings = app::openUserSettings();
  const QVariant v = settings->value(app::stored::kSavedAddr.key);
  return v.isValid() && v.toString().isEmpty();
}

}  // namespace

ConnectPanelModel::ConnectPanelModel(QObject* parent) : QObject(parent) {
  saveSettings_ = !savedAddressIsEmptyText();
}

void ConnectPanelModel::setVm(ChatSurface* vm) {
  if (vm_ == vm) {
    return;
  }
  if (vm_) {
    vm_->disconnect(this);
    vm_->address()->disconnect(this);
  }
  vm_ = vm;
  if (vm_) {
    const auto changed = [this] { emit stateChanged(); };
    for (auto sig : {&ChatSurface::connectedChanged, &ChatSurface::isConnectingChanged,
                     &ChatSurface::isDisconnectingChanged, &ChatSurface::usingStoredSessionChanged,
                     &ChatSurface::hasEverConnectedChanged}) {
      QObject::connect(vm_, sig, this, changed);
    }
    QObject::connect(vm_, &ChatSurface::selfIdChanged, this, [this] {
      applyUserNameFilter();
      emit stateChanged();
    });
    QObject::connect(vm_->address(), &ServerAddress::addrChanged, this,
                     &ConnectPanelModel::addrEdited);
  }
  emit vmChanged();
  emit stateChanged();
}

void ConnectPanelModel::setSaveSettings(bool on) {
  if (saveSettings_ == on) {
    return;
  }
  saveSettings_ = on;
  emit saveSettingsChanged();
  if (on && vm_) {
    vm_->saveConnection();
  }
}

ConnectPanelModel::MainButton ConnectPanelModel::mainButton() const {
  if (!vm_) {
    return MainButton::Connect;
  }
  if (vm_->connected()) {
    return MainButton::Disconnect;
  }
  if (vm_->isDisconnecting()) {
    return MainButton::Disconnecting;
  }
  return MainButton::Connect;
}

bool ConnectPanelModel::mainButtonEnabled() const {
  if (!vm_ || vm_->isConnecting() || vm_->isDisconnecting()) {
    return false;
  }
  if (vm_->connected()) {
    return true;
  }
  if (vm_->selfId().trimmed().isEmpty()) {
    return false;
  }
  // The password is not trimmed: blanks count as a password.
  return vm_->usingStoredSession() || passwordEntered_;
}

bool ConnectPanelModel::userNameLocked() const {
  if (!vm_ || !vm_->hasEverConnected()) {
    return false;
  }
  const auto settings = app::openUserSettings();
  return !settings->value(app::stored::kSavedSelfId.key).toString().isEmpty();
}

bool ConnectPanelModel::fieldsLocked() const {
  return vm_ && (vm_->connected() || vm_->isConnecting() || vm_->isDisconnecting());
}

QStringList ConnectPanelModel::transports() const { return transportNames(); }

void ConnectPanelModel::refreshOnAppear() { setSaveSettings(!savedAddressIsEmptyText()); }

void ConnectPanelModel::writeSettings() {
  const auto settings = app::openUserSettings();
  const ServerAddress& address = *vm_->address();
  writeSavedConnection(*settings,
                       {address.addr(), vm_->selfId(), address.skipTls(), address.transport()});
}

void ConnectPanelModel::setPasswordEntered(bool on) {
  if (passwordEntered_ == on) {
    return;
  }
  passwordEntered_ = on;
  emit stateChanged();
}

void ConnectPanelModel::pressMainButton(const QString& password) {
  if (!vm_) {
    return;
  }
  if (saveSettings_) {
    writeSettings();
  }
  if (vm_->connected()) {
    vm_->disconnectFromServer(true);
    return;
  }
  app::stored::write(*app::openUserSettings(), app::stored::kAutoConnect, true);
  if (vm_->usingStoredSession()) {
    vm_->resumeStoredSession(true);
  } else {
    vm_->connectWithPassword(password);
  }
}

QString ConnectPanelModel::logoutMessage(const QString& first, const QString& second) const {
  if (vm_ && vm_->e2eeState() == QLatin1String("ready")) {
    return first + QStringLiteral("\n\n") + second;
  }
  return first;
}

void ConnectPanelModel::applyUserNameFilter() {
  const QString current = vm_->selfId();
  const QString filtered = filterUsernameInput(current);
  if (filtered != current) {
    vm_->setSelfId(filtered);
  }
}

void ConnectPanelModel::addrEdited() {
  ServerAddress& address = *vm_->address();
  address.noteEnteredAddress(address.addr());
}

}  // namespace kandro::account
