#include "app/groups/group_failure.h"

#include <array>
#include <string_view>
#include <utility>

#include <QTextBoundaryFinder>

#include "app/platform/app_language.h"

namespace kandro::groups {
namespace {

struct Known {
  std::string_view reason;
  const char* sentence;
};

constexpr const char* kNoConnection = "No connection to the server. Try again.";
constexpr const char* kNotAvailableHere = "Encrypted groups are not available on this device yet.";

constexpr std::array<Known, 20> kKnown{{
    {"group not found", "This group does not exist, or the link is no longer valid."},
    {"group is full", "This group is full."},
    {"too many groups", "You are in too many groups and channels."},
    {"not allowed", "You are not allowed to do this."},
    {"not a member", "You are not in this group."},
    {"no invitation yet", "There is no invitation link yet. An admin has to create one."},
    {"bad member id", "One of the Kandro IDs is not valid."},
    {"unknown user", "One of these people is not on Kandro."},
    {"invalid name",
     "This name cannot be used: it is too long or has characters that are not allowed."},
    {"invalid description",
     "This description cannot be used: it is too long or has characters that are not allowed."},
    {"invalid avatar", "This picture cannot be used."},
    {"rate limited", "Too many changes in a row. Try again in a minute."},
    {"unknown op", "The server does not support this yet."},
    {"this link has no key", "This link is missing its key. Ask for the link again."},
    {"encrypted groups are not available on this connection", kNotAvailableHere},
    {"e2ee: encrypted groups are not available", kNotAvailableHere},
    {"an encrypted group holds at most 1024 members",
     "An encrypted group holds at most 1024 members."},
    {"disconnected", kNoConnection},
    {"no answer from the server", kNoConnection},
    {"groups are not available on this connection", kNoConnection},
}};

}  // namespace

QString failureText(const std::optional<std::string>& reason) {
  const std::string text = reason.value_or(std::string());
  for (const Known& k : kKnown) {
    if (k.reason == text) return app::localizedString(k.sentence);
  }
  if (text.empty()) return app::localizedString("The request failed. Try again.");
  // The first user-perceived character upper-cased, the rest as received.
  const QString shown = QString::fromStdString(text);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
  const qsizetype end = graphemes.toNextBoundary();
  const qsizetype split = end > 0 ? end : shown.size();
  return shown.left(split).toUpper() + shown.mid(split);
}

}  // namespace kandro::groups
