#include "app/texts/localized.h"

#include "app/platform/app_language.h"

namespace kandro::chat {

QString localized(const char* key) { return app::localizedString(key); }

QString localizedWith(const char* key, const QString& value) {
  QString text = localized(key);
  for (const char* placeholder : {"%lld", "%@"}) {
    const auto at = text.indexOf(placeholder);
    if (at >= 0) {
      return text.replace(at, static_cast<qsizetype>(qstrlen(placeholder)), value);
    }
  }
  return text;
}

QString localizedCount(const char* one, const char* many, std::int64_t count) {
  return localizedWith(count == 1 ? one : many, QString::number(count));
}

QString localizedFilled(const char* key, std::initializer_list<QString> values) {
  const QString text = localized(key);
  QString filled;
  qsizetype from = 0;
  for (const QString& value : values) {
    qsizetype at = -1;
    qsizetype length = 0;
    for (const char* placeholder : {"%lld", "%@"}) {
      const qsizetype found = text.indexOf(QLatin1String(placeholder), from);
      if (found >= 0 && (at < 0 || found < at)) {
        at = found;
        length = static_cast<qsizetype>(qstrlen(placeholder));
      }
    }
    if (at < 0) break;
    filled += text.mid(from, at - from) + value;
    from = at + length;
  }
  return filled + text.mid(from);
}

}  // namespace kandro::chat
