#include "app/groups/group_link.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "app/client/connection_rules.h"
#include "internal/ids/group_id.h"

namespace kandro::groups {
namespace {

constexpr qsizetype kMaxRoom = 64;
constexpr qsizetype kMaxInvite = 128;
constexpr qsizetype kKeyLength = 43;

bool inLinkAlphabet(const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QString groupLinkHost() { return app::serviceHost().toLower(); }

QString groupLinkPrefix(const QString& host) { return "https://" + host + "/g/"; }

QString GroupLink::urlString(const QString& host) const {
  QString text = groupLinkPrefix(host) + QString::fromStdString(room);
  if (invite && !invite->empty()) text += "?i=" + QString::fromStdString(*invite);
  if (key && !key->empty()) text += "#" + QString::fromStdString(*key);
  return text;
}

std::optional<GroupLink> GroupLink::parse(const QString& text, const QString& host) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != "https") return std::nullopt;
  if (url.host().isEmpty() || url.host(QUrl::FullyDecoded).toLower() != host.toLower()) {
    return std::nullopt;
  }
  const QStringList pieces = url.path(QUrl::FullyDecoded).split('/', Qt::SkipEmptyParts);
  if (pieces.size() != 2 || pieces[0] != "g") return std::nullopt;
  const QString& room = pieces[1];
  if (!ids::isGroupId(room.toStdString()) || room.size() > kMaxRoom || !inLinkAlphabet(room)) {
    return std::nullopt;
  }
  GroupLink link;
  link.room = room.toStdString();

  const QString fragment = url.fragment(QUrl::FullyDecoded);
  if (!fragment.isEmpty()) {
    if (fragment.size() != kKeyLength || !inLinkAlphabet(fragment)) return std::nullopt;
    link.key = fragment.toStdString();
  }

  if (url.hasQuery()) {
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
      if (name != "i") continue;
      if (!value.isEmpty()) {
        if (value.size() > kMaxInvite || !inLinkAlphabet(value)) return std::nullopt;
        link.invite = value.toStdString();
      }
      break;
    }
  }
  return link;
}

}  // namespace kandro::groups
