#include "app/account/recovery/recovery_session_hold.h"

namespace kandro::account {

RecoverySessionHold::RecoverySessionHold(QObject* parent) : QObject(parent) {}

RecoverySessionHold::RecoverySessionHold(app::AppNotifications& notices, QObject* parent)
    : QObject(parent) {
  notices_.follow(&notices);
}

void RecoverySessionHold::classBegin() { notices_.followEngineOf(this); }

void RecoverySessionHold::setRecoveryVM(RecoveryViewModel* vm) {
  if (recoveryVM_ == vm) return;
  if (recoveryVM_) recoveryVM_->disconnect(this);
  recoveryVM_ = vm;
  if (vm) {
    connect(vm, &RecoveryViewModel::holdsSessionChanged, this, &RecoverySessionHold::update);
  }
  emit recoveryVMChanged();
  update();
}

void RecoverySessionHold::setSession(ChatSurface* session) {
  if (session_ == session) return;
  session_ = session;
  emit sessionChanged();
  held_.reset();  // a new session learns the current value
  update();
}

void RecoverySessionHold::setShown(bool v) {
  if (shown_ == v) return;
  shown_ = v;
  emit shownChanged();
  update();
}

void RecoverySessionHold::update() {
  ChatSurface* chat = session_;
  if (!chat) return;
  const bool now = shown_ && recoveryVM_ && recoveryVM_->holdsSession();
  const std::optional<bool> before = held_;
  if (before == now) return;
  held_ = now;
  chat->setRecoveryInProgress(now);
  emit holdingChanged();
  if (before.value_or(false) && !now && !chat->connected() && !chat->isConnecting() &&
      !chat->usingStoredSession()) {
    chat->alerts()->setOpenConnectRequested(true);
  }
}

void RecoverySessionHold::requestRecoveryByEmail() {
  if (!recoveryVM_) return;
  ChatSurface* chat = session_;
  recoveryVM_->reset(chat ? chat->selfId() : QString(), true);
  emit openRequested();
}

}  // namespace kandro::account
