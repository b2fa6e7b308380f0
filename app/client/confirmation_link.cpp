#include "app/client/confirmation_link.h"

#include <QUrl>
#include <QUrlQuery>

namespace kandro::app {

namespace {

// The value of the first query item named `name`, empty or not.
std::optional<QString> firstQueryItem(const QUrl& url, const QString& name) {
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> confirmationToken(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  if (url.host().toLower() != QLatin1String(kConfirmationHost)) return std::nullopt;
  if (url.path() != QLatin1String("/confirm")) return std::nullopt;
  // A later "token" item is never looked at, even when the first is empty.
  auto token = firstQueryItem(url, QStringLiteral("token"));
  if (!token || token->isEmpty()) return std::nullopt;
  return token;
}

std::optional<QString> confirmationType(const QString& link) {
  auto type = firstQueryItem(QUrl(link, QUrl::StrictMode), QStringLiteral("type"));
  if (!type || type->isEmpty()) return std::nullopt;
  return type;
}

}  // namespace kandro::app
