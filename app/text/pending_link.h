// The link a reader tapped in a formatted text, waiting for confirmation: the
// real address and the text that was shown for it. Read back from the
// internal link that the formatted text writes for every web link entity.
//
// Thread safety: values and pure functions.
#pragma once

#include <optional>

#include <QString>

namespace kandro::text {

struct PendingLink {
  QString address;  // the target as the internal link carries it
  QString shown;    // the visible text; may be empty

  // Two pending links with the same address and text are the same item.
  QString id() const { return address + QChar(u'\0') + shown; }

  // The first "u" item (required, with a value) and the first "t" item of the
  // URL's query; other items, the host and the path are not looked at.
  static std::optional<PendingLink> fromInternalUrl(const QString& url);

  friend bool operator==(const PendingLink&, const PendingLink&) = default;
};

struct LinkConfirmSheet {
  LinkConfirmSheet() = delete;
  // The lower-cased host that the visible text names when it is written like
  // an address (no inner space, a dot) and differs from the address's host.
  static std::optional<QString> claimedHost(const QString& shown, const QString& address);
  // The address the sheet shows and opens: without invisible scalars.
  static QString cleanAddress(const PendingLink& link);
  // What "Open" hands to the system: the clean address when it parses as a
  // web address; nothing otherwise (the sheet then only closes).
  static std::optional<QString> openableAddress(const PendingLink& link);
};

}  // namespace kandro::text
