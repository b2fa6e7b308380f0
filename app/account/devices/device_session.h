// `DeviceSession`: one signed-in session (device) of the account, as the
// service's session list gives it, and the texts the devices screen shows
// for it.
//
// Thread safety: values and pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kandro::account {

struct DeviceSession {
  QString id;
  QString label;
  QString platform;
  QString appVersion;
  // Seconds since 1970-01-01 00:00 UTC.
  int64_t refreshedAt = 0;
  QString lastIP;
  bool current = false;
  bool online = false;

  bool operator==(const DeviceSession&) const = default;

  // One entry of the reply's "sessions" array. Nothing for an empty object
  // or one without a non-empty string "session_id"; any other member that
  // is missing or of another JSON type takes its default.
  static std::optional<DeviceSession> fromJson(const QJsonObject& json);

  // The label, or "Unknown device" for an empty one.
  QString displayName() const;
  // The symbol of the platform (exact names; "questionmark.app" for others).
  QString iconName() const;
  QDateTime refreshedTime() const;
};

// The detail line under a session's name: "Kandro <version>" when there is
// one, "online" or "active <date and time>", and the last address when there
// is one, joined with " · ".
QString sessionDetail(const DeviceSession& session);

// The sessions of a session-list reply text, in reply order; nothing when
// the text is not a JSON object with members whose "sessions" is an array of
// objects (an SDK error reply included).
std::optional<std::vector<DeviceSession>> parseSessionList(const std::optional<QString>& reply);

// The sessions other than this device's (those with `current` false), newest
// `refreshedAt` first; equal times keep their order.
std::vector<DeviceSession> otherSessions(const std::vector<DeviceSession>& sessions);
// This device's session: the first with `current` true.
std::optional<DeviceSession> currentSession(const std::vector<DeviceSession>& sessions);

// A JSON object from an optional text; nothing when the text is absent, not
// JSON or not an object.
std::optional<QJsonObject> jsonObjectFrom(const std::optional<QString>& text);

}  // namespace kandro::account
