#include "app/account/devices/device_session.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include "app/platform/app_language.h"
#include "app/platform/qt_json_reader.h"

namespace kandro::account {

namespace {

QString stringMember(const QJsonObject& json, const char* name) {
  const QJsonValue v = json.value(QLatin1String(name));
  return v.isString() ? v.toString() : QString();
}

bool boolMember(const QJsonObject& json, const char* name) {
  const QJsonValue v = json.value(QLatin1String(name));
  return v.isBool() && v.toBool();
}

// A whole JSON number; fractions and other types read as 0.
int64_t secondsMember(const QJsonObject& json, const char* name) {
  const QJsonValue v = json.value(QLatin1String(name));
  if (!v.isDouble()) return 0;
  const double d = v.toDouble();
  if (d != static_cast<double>(static_cast<int64_t>(d))) return 0;
  return static_cast<int64_t>(d);
}

}  // namespace

std::optional<DeviceSession> DeviceSession::fromJson(const QJsonObject& json) {
  if (json.isEmpty()) return std::nullopt;
  DeviceSession s;
  s.id = stringMember(json, "session_id");
  if (s.id.isEmpty()) return std::nullopt;
  s.label = stringMember(json, "device_label");
  s.platform = stringMember(json, "platform");
  s.appVersion = stringMember(json, "app_version");
  s.refreshedAt = secondsMember(json, "refreshed_at");
  s.lastIP = stringMember(json, "last_ip");
  s.current = boolMember(json, "current");
  s.online = boolMember(json, "online");
  return s;
}

QString DeviceSession::displayName() const {
  return label.isEmpty() ? app::localizedString("Unknown device") : label;
}

QString DeviceSession::iconName() const {
  static constexpr std::array<std::pair<const char*, const char*>, 5> kSymbols = {{
      {"ios", "iphone"},
      {"android", "smartphone"},
      {"macos", "desktopcomputer"},
      {"windows", "desktopcomputer"},
      {"linux", "desktopcomputer"},
  }};
  for (const auto& [name, symbol] : kSymbols) {
    if (platform == QLatin1String(name)) return QString::fromLatin1(symbol);
  }
  return QStringLiteral("questionmark.app");
}

QDateTime DeviceSession::refreshedTime() const {
  return QDateTime::fromSecsSinceEpoch(refreshedAt, Qt::UTC);
}

QString sessionDetail(const DeviceSession& session) {
  QStringList parts;
  if (!session.appVersion.isEmpty()) parts << QStringLiteral("Kandro ") + session.appVersion;
  if (session.online) {
    parts << app::localizedString("online");
  } else {
    QString active = app::localizedString("active %@");
    active.replace(QLatin1String("%@"),
                   app::formatLocalizedDate(session.refreshedTime().toLocalTime(),
                                            QLocale::ShortFormat, QLocale::ShortFormat));
    parts << active;
  }
  if (!session.lastIP.isEmpty()) parts << session.lastIP;
  return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QJsonObject> jsonObjectFrom(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // The identity service's answer, in one frame.
  const std::optional<QJsonDocument> doc =
      app::readQtJson(text->toUtf8(), kandro::json::kDefaultLimits);
  if (!doc || !doc->isObject()) return std::nullopt;
  return doc->object();
}

std::optional<std::vector<DeviceSession>> parseSessionList(const std::optional<QString>& reply) {
  const auto json = jsonObjectFrom(reply);
  if (!json || json->isEmpty()) return std::nullopt;
  const QJsonValue list = json->value(QLatin1String("sessions"));
  if (!list.isArray()) return std::nullopt;
  const QJsonArray entries = list.toArray();
  std::vector<DeviceSession> sessions;
  for (const QJsonValue& entry : entries) {
    if (!entry.isObject()) return std::nullopt;
  }
  for (const QJsonValue& entry : entries) {
    if (auto s = DeviceSession::fromJson(entry.toObject())) sessions.push_back(std::move(*s));
  }
  return sessions;
}

std::vector<DeviceSession> otherSessions(const std::vector<DeviceSession>& sessions) {
  std::vector<DeviceSession> others;
  std::copy_if(sessions.begin(), sessions.end(), std::back_inserter(others),
               [](const DeviceSession& s) { return !s.current; });
  std::stable_sort(
      others.begin(), others.end(),
      [](const DeviceSession& a, const DeviceSession& b) { return a.refreshedAt > b.refreshedAt; });
  return others;
}

std::optional<DeviceSession> currentSession(const std::vector<DeviceSession>& sessions) {
  const auto it = std::find_if(sessions.begin(), sessions.end(),
                               [](const DeviceSession& s) { return s.current; });
  if (it == sessions.end()) return std::nullopt;
  return *it;
}

}  // namespace kandro::account
