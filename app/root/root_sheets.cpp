#include "app/root/root_sheets.h"

namespace kandro::root {

void RootSheets::set(bool& flag, bool v) {
  if (flag == v) return;
  flag = v;
  emit sheetsChanged();
}

void RootSheets::handleRegistrationToken(const QString& token) {
  setShowRegistration(true);
  emit registrationRedeemRequested(token);
}

void RootSheets::handleEmailChangeToken(const QString& token) {
  setShowEmailChangeConfirm(true);
  emit emailChangeRedeemRequested(token);
}

void RootSheets::handleRecoveryToken(const QString& token) {
  setShowRecovery(true);
  emit recoveryRedeemRequested(token);
}

void RootSheets::openRegistration() { setShowRegistration(true); }

void RootSheets::openRecovery() {
  emit recoveryRequested();
  setShowRecovery(true);
}

}  // namespace kandro::root
