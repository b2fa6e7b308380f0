#include "app/client/terms_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "app/platform/qt_json_reader.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {

std::optional<QString> acceptedTermsVersion(const QSettings& settings, const QString& userId) {
  const QVariant v = settings.value(app::stored::kTermsAccepted.keyFor(userId));
  if (!v.isValid()) {
    return std::nullopt;
  }
  return v.toString();
}

void rememberAcceptedTerms(QSettings& settings, const QString& userId, const QString& version) {
  settings.setValue(app::stored::kTermsAccepted.keyFor(userId), version);
}

bool termsVersionIsOutdated(const QString& version) {
  return version < QLatin1String(kCurrentTermsVersion);
}

std::optional<QString> parseTermsReply(const std::optional<QString>& reply) {
  if (!reply) {
    return std::nullopt;
  }
  // The identity service's answer, in one frame.
  const std::optional<QJsonDocument> doc =
      readQtJson(reply->toUtf8(), kandro::json::kDefaultLimits);
  if (!doc || !doc->isObject()) {
    return std::nullopt;
  }
  const QJsonObject obj = doc->object();
  if (obj.contains(QLatin1String("error"))) {
    return std::nullopt;
  }
  const QJsonValue v = obj.value(QLatin1String("terms_version"));
  return v.isString() ? v.toString() : QString();
}

}  // namespace kandro::app
