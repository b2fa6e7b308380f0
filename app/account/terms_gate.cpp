#include "app/account/terms_gate.h"

namespace kandro::account {

void TermsGateModel::setAppVM(TermsSurface* vm) {
  if (appVM_ == vm) {
    return;
  }
  if (appVM_) {
    appVM_->disconnect(this);
  }
  appVM_ = vm;
  if (appVM_) {
    connect(appVM_, &TermsSurface::termsAcceptFinished, this, &TermsGateModel::acceptFinished);
  }
  emit appVMChanged();
}

void TermsGateModel::accept() {
  if (busy_ || !appVM_) {
    return;
  }
  setBusy(true);
  setFailed(false);
  appVM_->acceptTerms();
}

void TermsGateModel::acceptFinished(bool accepted) {
  if (!busy_) {
    return;
  }
  setFailed(!accepted);
  setBusy(false);
}

void TermsGateModel::signOut() {
  if (appVM_) {
    appVM_->setTermsPending(false);
  }
  emit signOutRequested();
}

void TermsGateModel::setBusy(bool v) {
  if (busy_ != v) {
    busy_ = v;
    emit busyChanged();
  }
}

void TermsGateModel::setFailed(bool v) {
  if (failed_ != v) {
    failed_ = v;
    emit failedChanged();
  }
}

}  // namespace kandro::account
