// The JSON documents of the contact sync: the contact record the app uploads
// and receives, the contacts event the SDK hands to the contacts-changes
// handler, the stored sync cursor, and the pending-delete table kept in the
// user's settings.
//
// Thread safety: plain values and pure functions; the settings helpers take
// the caller's QSettings and run on its thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <nlohmann/json.hpp>

#include "app/store/contact.h"

class QSettings;

namespace kandro::contacts {

// One contact of the address book as the service keeps it.
struct ContactRecordWire {
  std::string kandroId;
  std::optional<std::string> givenName;
  std::optional<std::string> familyName;
  std::optional<std::string> middleName;
  std::optional<std::string> organization;
  std::optional<std::string> jobTitle;
  std::optional<std::vector<std::string>> phones;
  std::optional<std::vector<std::string>> emails;
  std::optional<std::string> notes;
  std::int64_t updatedAt = 0;
  std::optional<bool> deleted;
  std::optional<bool> blocked;

  bool operator==(const ContactRecordWire&) const = default;
};

// A position in the service's change stream; opaque to the app.
struct SyncCursorWire {
  std::uint64_t seq = 0;
  std::int64_t streamCreated = 0;
  bool operator==(const SyncCursorWire&) const = default;
};

struct ContactRejectionWire {
  std::int64_t index = 0;
};

struct PresencePrivacyWire {
  bool hideActivity = false;
};

// One contacts event. Absent keys read as: `reqId` empty, lists empty,
// `more` false, no cursor, no privacy.
struct ContactsResponseWire {
  std::string op;
  std::string reqId;
  std::vector<ContactRecordWire> contacts;
  std::optional<SyncCursorWire> cursor;
  bool more = false;
  std::vector<ContactRejectionWire> rejected;
  std::optional<PresencePrivacyWire> privacy;
  std::optional<std::string> error;
};

// Milliseconds since 1970: `syncUpdatedAt`, else `createdAt` (truncated).
std::int64_t syncStamp(const store::Contact& contact);

// The record of a stored contact: empty texts and lists left out, `updated_at`
// the sync stamp, no `deleted`, no `blocked`.
ContactRecordWire recordOf(const store::Contact& contact);

// JSON text of an array of records; none when a text is not valid UTF-8.
std::optional<std::string> encodeRecords(const std::vector<ContactRecordWire>& records);
// JSON text of an array of strings; none when a text is not valid UTF-8.
std::optional<std::string> encodeIds(const std::vector<std::string>& ids);

// One record from its JSON value; none when a required key is missing or a
// value has the wrong type or range.
std::optional<ContactRecordWire> decodeRecord(const nlohmann::json& value);

// Decodes one event. None when the text is not JSON, `op` is missing or any
// other key than a record has a wrong type. A faulty record inside
// `contacts` is skipped on its own, so that the good ones of the event (and
// its cursor) still apply.
std::optional<ContactsResponseWire> decodeContactsEvent(std::string_view text);

// The stored form of a cursor: a JSON object with only `seq` and
// `stream_created`.
std::string cursorText(const SyncCursorWire& cursor);

// Settings keys; the user id is appended.
QString cursorKey(const QString& userId);
QString pendingDeletesKey(const QString& userId);

// Kandro ID -> stamp of the local deletion (ms since 1970).
using PendingDeletes = std::map<std::string, std::int64_t>;

// Reads the table; a value that is not an integer number is skipped on its
// own (the others stay), a missing key or a value that is no map reads as
// empty.
PendingDeletes readPendingDeletes(QSettings& settings, const QString& userId);
// Writes the table (an empty table removes the key).
void writePendingDeletes(QSettings& settings, const QString& userId, const PendingDeletes& table);

}  // namespace kandro::contacts
