#include "app/text/pending_link.h"

#include <QUrl>

#include "app/text/formatted_text.h"

namespace kandro::text {
namespace {

struct QueryItem {
  QString name;
  std::optional<QString> value;
};

std::vector<QueryItem> queryItems(const QString& url) {
  std::vector<QueryItem> items;
  const qsizetype question = url.indexOf(u'?');
  if (question < 0) return items;
  qsizetype end = url.indexOf(u'#', question);
  if (end < 0) end = url.size();
  const QString query = url.mid(question + 1, end - question - 1);
  for (const QString& part : query.split(u'&')) {
    const qsizetype eq = part.indexOf(u'=');
    QueryItem item;
    item.name = QUrl::fromPercentEncoding(part.left(eq < 0 ? part.size() : eq).toUtf8());
    if (eq >= 0) item.value = QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8());
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<QString> lowerHost(const QString& s) {
  const QUrl url(FormattedText::removingInvisibles(s), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url.host().toLower();
}

}  // namespace

std::optional<PendingLink> PendingLink::fromInternalUrl(const QString& url) {
  const auto items = queryItems(url);
  const QueryItem* u = nullptr;
  const QueryItem* t = nullptr;
  for (const auto& item : items) {
    if (!u && item.name == QLatin1String("u")) u = &item;
    if (!t && item.name == QLatin1String("t")) t = &item;
  }
  if (!u || !u->value) return std::nullopt;
  return PendingLink{*u->value, t && t->value ? *t->value : QString()};
}

std::optional<QString> LinkConfirmSheet::claimedHost(const QString& shown, const QString& address) {
  const QString t = shown.trimmed();
  const QString candidate = t.contains(QLatin1String("://")) ? t : QStringLiteral("https://") + t;
  if (t.contains(u' ') || !t.contains(u'.')) return std::nullopt;
  const auto h1 = lowerHost(candidate);
  if (!h1) return std::nullopt;
  const auto h2 = lowerHost(address);
  if (!h2 || *h1 == *h2) return std::nullopt;
  return h1;
}

QString LinkConfirmSheet::cleanAddress(const PendingLink& link) {
  return FormattedText::removingInvisibles(link.address);
}

std::optional<QString> LinkConfirmSheet::openableAddress(const PendingLink& link) {
  const QString clean = cleanAddress(link);
  if (!FormattedText::isWebLink(clean)) return std::nullopt;
  return clean;
}

}  // namespace kandro::text
