#include "app/platform/qt_json_reader.h"

#include <string_view>

#include <QJsonParseError>

namespace kandro::app {

std::optional<QJsonDocument> readQtJson(QByteArrayView bytes, const kandro::json::Limits& limits) {
  const std::string_view text(bytes.data(), static_cast<size_t>(bytes.size()));
  if (!kandro::json::withinLimits(text, limits)) return std::nullopt;
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  return doc;
}

}  // namespace kandro::app
