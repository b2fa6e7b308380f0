#include "app/account/terms_gate.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kandro::account {

std::optional<QString> acceptedTermsVersion(const QSettings& settings, const QString& userId) {
  const QVariant v = settings.value(QLatin1String(kTermsAcceptedKeyPrefix) + userId);
  if (!v.isValid()) {
    return std::nullopt;
  }
  return v.toString();
}

void rememberAcceptedTerms(QSettings& settings, const QString& userId, const QString& version) {
  settings.setValue(QLatin1String(kTermsAcceptedKeyPrefix) + userId, version);
}

bool termsVersionIsOutdated(const QString& version) {
  return version < QLatin1String(kCurrentTermsVersion);
}

std::optional<QString> parseTermsReply(const std::optional<QString>& reply) {
  if (!reply) {
    return std::nullopt;
  }
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(reply->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) {
    return std::nullopt;
  }
  const QJsonObject obj = doc.object();
  if (obj.contains(QLatin1String("error"))) {
    return std::nullopt;
  }
  const QJsonValue v = obj.value(QLatin1String("terms_version"));
  return v.isString() ? v.toString() : QString();
}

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
