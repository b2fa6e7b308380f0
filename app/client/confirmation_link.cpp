#include "app/client/confirmation_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace kandro::app {

std::optional<QString> confirmationToken(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  if (url.host().toLower() != QLatin1String(kConfirmationHost)) return std::nullopt;
  if (url.path() != QLatin1String("/confirm")) return std::nullopt;
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (name != QLatin1String("token")) continue;
    if (value.isEmpty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace kandro::app
