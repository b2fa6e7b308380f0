#include "app/people/contacts/contact_records.h"

#include <cmath>
#include <limits>

#include <QSettings>
#include <QVariantMap>

#include "internal/json/json_reader.h"

#include "app/platform/stored_settings.h"

namespace kandro::contacts {

namespace {

using nlohmann::json;

// Reads an optional key: absent or null gives none; `false` when present
// with the wrong type.
template <typename T, typename Check>
bool optionalKey(const json& obj, const char* key, Check check, std::optional<T>& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!check(*it)) return false;
  out = it->template get<T>();
  return true;
}

bool isText(const json& v) { return v.is_string(); }
bool isFlag(const json& v) { return v.is_boolean(); }
bool isTextList(const json& v) {
  if (!v.is_array()) return false;
  for (const json& e : v) {
    if (!e.is_string()) return false;
  }
  return true;
}

std::optional<std::int64_t> signed64(const json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return {};
    return static_cast<std::int64_t>(u);
  }
  return {};
}

std::optional<std::uint64_t> unsigned64(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  }
  return {};
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& s) {
  if (!s || s->empty()) return std::nullopt;
  return s;
}

std::optional<std::vector<std::string>> nonEmpty(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

json toJson(const ContactRecordWire& r) {
  json j = json::object();
  j["kandro_id"] = r.kandroId;
  auto put = [&j](const char* key, const auto& v) {
    if (v) j[key] = *v;
  };
  put("given_name", r.givenName);
  put("family_name", r.familyName);
  put("middle_name", r.middleName);
  put("organization", r.organization);
  put("job_title", r.jobTitle);
  put("phones", r.phones);
  put("emails", r.emails);
  put("notes", r.notes);
  j["updated_at"] = r.updatedAt;
  put("deleted", r.deleted);
  put("blocked", r.blocked);
  return j;
}

std::optional<std::string> dump(const json& j) {
  try {
    return j.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::optional<SyncCursorWire> decodeCursor(const json& v) {
  if (!v.is_object()) return std::nullopt;
  auto seq = v.find("seq");
  auto created = v.find("stream_created");
  if (seq == v.end() || created == v.end()) return std::nullopt;
  auto s = unsigned64(*seq);
  auto c = signed64(*created);
  if (!s || !c) return std::nullopt;
  return SyncCursorWire{*s, *c};
}

}  // namespace

std::int64_t syncStamp(const store::Contact& contact) {
  if (contact.syncUpdatedAt()) return *contact.syncUpdatedAt();
  // Seconds times 1000, truncated toward zero.
  return static_cast<std::int64_t>(std::trunc(store::secondsSince1970(contact.createdAt()) * 1000));
}

ContactRecordWire recordOf(const store::Contact& c) {
  ContactRecordWire r;
  r.kandroId = c.kandroId();
  r.givenName = nonEmpty(c.givenName());
  r.familyName = nonEmpty(c.familyName());
  r.middleName = nonEmpty(c.middleName());
  r.organization = nonEmpty(c.organizationName());
  r.jobTitle = nonEmpty(c.jobTitle());
  r.phones = nonEmpty(c.phoneNumbers());
  r.emails = nonEmpty(c.emailAddresses());
  r.notes = nonEmpty(c.notes());
  r.updatedAt = syncStamp(c);
  return r;
}

std::optional<std::string> encodeRecords(const std::vector<ContactRecordWire>& records) {
  json array = json::array();
  for (const auto& r : records) array.push_back(toJson(r));
  return dump(array);
}

std::optional<std::string> encodeIds(const std::vector<std::string>& ids) {
  return dump(json(ids));
}

std::optional<ContactRecordWire> decodeRecord(const json& v) {
  if (!v.is_object()) return std::nullopt;
  ContactRecordWire r;
  auto id = v.find("kandro_id");
  if (id == v.end() || !id->is_string()) return std::nullopt;
  r.kandroId = id->get<std::string>();
  auto stamp = v.find("updated_at");
  if (stamp == v.end()) return std::nullopt;
  auto at = signed64(*stamp);
  if (!at) return std::nullopt;
  r.updatedAt = *at;
  const bool ok =
      optionalKey(v, "given_name", isText, r.givenName) &&
      optionalKey(v, "family_name", isText, r.familyName) &&
      optionalKey(v, "middle_name", isText, r.middleName) &&
      optionalKey(v, "organization", isText, r.organization) &&
      optionalKey(v, "job_title", isText, r.jobTitle) &&
      optionalKey(v, "phones", isTextList, r.phones) &&
      optionalKey(v, "emails", isTextList, r.emails) && optionalKey(v, "notes", isText, r.notes) &&
      optionalKey(v, "deleted", isFlag, r.deleted) && optionalKey(v, "blocked", isFlag, r.blocked);
  if (!ok) return std::nullopt;
  return r;
}

std::optional<ContactsResponseWire> decodeContactsEvent(std::string_view text) {
  // The service's answer, in one frame.
  const json v = kandro::json::parse(text, kandro::json::kDefaultLimits).value_or(json());
  if (!v.is_object()) return std::nullopt;
  ContactsResponseWire e;
  auto op = v.find("op");
  if (op == v.end() || !op->is_string()) return std::nullopt;
  e.op = op->get<std::string>();
  std::optional<std::string> reqId;
  std::optional<bool> more;
  if (!optionalKey(v, "req_id", isText, reqId) || !optionalKey(v, "more", isFlag, more) ||
      !optionalKey(v, "error", isText, e.error)) {
    return std::nullopt;
  }
  e.reqId = reqId.value_or("");
  e.more = more.value_or(false);
  if (auto it = v.find("contacts"); it != v.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const json& record : *it) {
      if (auto r = decodeRecord(record)) e.contacts.push_back(std::move(*r));
    }
  }
  if (auto it = v.find("cursor"); it != v.end() && !it->is_null()) {
    e.cursor = decodeCursor(*it);
    if (!e.cursor) return std::nullopt;
  }
  if (auto it = v.find("rejected"); it != v.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    for (const json& entry : *it) {
      auto index =
          entry.is_object() && entry.contains("index") ? signed64(entry["index"]) : std::nullopt;
      if (!index) return std::nullopt;
      e.rejected.push_back({*index});
    }
  }
  if (auto it = v.find("privacy"); it != v.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    auto hide = it->find("hide_activity");
    if (hide == it->end() || !hide->is_boolean()) return std::nullopt;
    e.privacy = PresencePrivacyWire{hide->get<bool>()};
  }
  return e;
}

std::string cursorText(const SyncCursorWire& cursor) {
  return json{{"seq", cursor.seq}, {"stream_created", cursor.streamCreated}}.dump();
}

QString cursorKey(const QString& userId) { return app::stored::kContactsCursor.keyFor(userId); }
QString pendingDeletesKey(const QString& userId) {
  return app::stored::kContactsPendingDeletes.keyFor(userId);
}

PendingDeletes readPendingDeletes(QSettings& settings, const QString& userId) {
  PendingDeletes table;
  const QVariant stored = settings.value(pendingDeletesKey(userId));
  if (stored.typeId() != QMetaType::QVariantMap) return table;
  const QVariantMap map = stored.toMap();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QVariant& v = it.value();
    switch (v.typeId()) {
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
        table[it.key().toStdString()] = v.toLongLong();
        break;
      case QMetaType::ULongLong:
        if (v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
          table[it.key().toStdString()] = v.toLongLong();
        }
        break;
      default:
        // Not an integer number: only this entry is dropped.
        break;
    }
  }
  return table;
}

void writePendingDeletes(QSettings& settings, const QString& userId, const PendingDeletes& table) {
  if (table.empty()) {
    settings.remove(pendingDeletesKey(userId));
    return;
  }
  QVariantMap map;
  for (const auto& [id, stamp] : table) {
    map.insert(QString::fromStdString(id), QVariant::fromValue<qlonglong>(stamp));
  }
  settings.setValue(pendingDeletesKey(userId), map);
}

}  // namespace kandro::contacts
