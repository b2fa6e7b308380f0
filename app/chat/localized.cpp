#include "app/chat/localized.h"

#include "app/client/app_language.h"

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

}  // namespace kandro::chat
