// The one line of text that a stored group event shows, in the message list
// and in the chat list's preview, and the fixed set of group event kinds.
//
// Thread safety: pure functions (the language bundle is read under its own
// lock); safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace kandro::app {

// The kinds of a group event notice: membership, roles, owner, settings,
// deletion and moderation.
inline constexpr std::array<std::string_view, 9> kGroupEventKinds{
    "group_created", "member_added",  "member_removed", "role_changed", "owner_changed",
    "meta_changed",  "group_deleted", "blocked",        "unblocked"};

bool isGroupEventKind(std::string_view kind);

// The line of a stored group event: `kind` its system kind, `body` the event
// body as JSON text, `sender` who acted (a room id, "g-…", stands for the
// channel itself). Names are inserted as given. Empty for an absent or
// unknown kind (kinds are case-sensitive). Localised through the app's
// language bundle.
QString groupEventLine(const std::optional<std::string>& kind,
                       const std::optional<std::string>& body, const std::string& sender);

// The text of any stored system notice: the group event line for the group
// event kinds, else the body, else the system kind, else the empty text.
std::string systemNoticeLine(const std::optional<std::string>& kind,
                             const std::optional<std::string>& body, const std::string& sender);

}  // namespace kandro::app
