#include "app/client/group_event_line.h"

#include <algorithm>

#include "app/client/group_payloads.h"
#include "app/platform/app_language.h"
#include "internal/ids/group_id.h"

namespace kandro::app {
namespace {

QString tr(const char* key) { return localizedString(key); }
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

bool isGroupEventKind(std::string_view kind) {
  return std::find(kGroupEventKinds.begin(), kGroupEventKinds.end(), kind) !=
         kGroupEventKinds.end();
}

QString groupEventLine(const std::optional<std::string>& kind,
                       const std::optional<std::string>& bodyText, const std::string& sender) {
  if (!kind) return {};
  std::optional<GroupEventBody> body;
  if (bodyText) {
    if (auto decoded = decodeGroupEventBody(*bodyText); decoded.ok()) body = std::move(*decoded);
  }
  QString names;
  if (body && body->members) {
    QStringList list;
    for (const std::string& m : *body->members) list << q(m);
    names = list.join(QStringLiteral(", "));
  }
  const bool channelLike = ids::isGroupId(sender);
  const bool othersActed = names != q(sender) && !channelLike;
  const std::string& k = *kind;

  if (k == "group_created") {
    return channelLike ? tr("Channel created") : tr("%1 created the group").arg(q(sender));
  }
  if (k == "member_added") {
    return othersActed ? tr("%1 added %2").arg(q(sender), names) : tr("%1 joined").arg(names);
  }
  if (k == "member_removed") {
    return othersActed ? tr("%1 removed %2").arg(q(sender), names) : tr("%1 left").arg(names);
  }
  if (k == "role_changed") {
    const std::string role = body && body->role ? *body->role : std::string();
    if (role == "owner") return tr("%1 is now the owner").arg(names);
    if (role == "admin") return tr("%1 is now an admin").arg(names);
    return tr("%1 is now a member").arg(names);
  }
  if (k == "owner_changed") {
    const QString owner = body && body->owner ? q(*body->owner) : names;
    return tr("%1 is now the owner").arg(owner);
  }
  if (k == "meta_changed") {
    if (body && body->name && !body->name->empty()) {
      return tr("The name is now \u201c%1\u201d").arg(q(*body->name));
    }
    if (body && body->avatar) return tr("The photo changed");
    return tr("The settings changed");
  }
  if (k == "group_deleted") {
    return channelLike ? tr("This channel was deleted") : tr("This group was deleted");
  }
  if (k == "blocked") return tr("Blocked by Kandro's moderation: nothing new can be posted");
  if (k == "unblocked") return tr("Kandro's moderation lifted the block");
  return {};
}

std::string systemNoticeLine(const std::optional<std::string>& kind,
                             const std::optional<std::string>& body, const std::string& sender) {
  if (kind && isGroupEventKind(*kind)) return groupEventLine(kind, body, sender).toStdString();
  if (body && !body->empty()) return *body;
  return kind.value_or(std::string());
}

}  // namespace kandro::app
