// `GroupLink`: an invitation to a group or channel: the room, the invite code
// when the link carries one, and the key of an encrypted group's card when
// the link carries one. A present key, even an empty one, makes a join take
// the encrypted path.
//
// Text form: "https://<host>/g/<room>", then "?i=<invite>", then "#<key>",
// on the service's host. Building validates nothing (the fields come from the
// service and the SDK); parsing is strict: a room "g-" plus at most 62 more,
// a code of at most 128 and a key of exactly 43 characters, all from the link
// alphabet (ASCII letters, digits, "_" and "-"), percent escapes decoded
// first. A part that breaks its rule refuses the whole text.
//
// Thread safety: a plain value; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include <QString>

namespace kandro::groups {

// The host of invitation links, in lower case: the service's own host.
QString groupLinkHost();
// "https://<host>/g/": what every link text begins with.
QString groupLinkPrefix(const QString& host = groupLinkHost());

struct GroupLink {
  std::string room;
  std::optional<std::string> invite;
  std::optional<std::string> key;

  // The link text; an empty code or key is left out as if absent.
  QString urlString(const QString& host = groupLinkHost()) const;
  // The link a typed, pasted or opened text names; none when it is not an
  // invitation link of the service on `host`.
  static std::optional<GroupLink> parse(const QString& text, const QString& host = groupLinkHost());

  friend bool operator==(const GroupLink&, const GroupLink&) = default;
};

}  // namespace kandro::groups
