#include "app/media/library/media_library_settings.h"

#include <QVariantList>
#include <QVariantMap>

namespace kandro::library {

QStringList storedTextList(QSettings& settings, const char* key) {
  const QVariant stored = settings.value(QLatin1String(key));
  switch (stored.typeId()) {
    case QMetaType::QStringList:
      return stored.toStringList();
    case QMetaType::QString:
      return QStringList{stored.toString()};
    case QMetaType::QVariantList: {
      QStringList out;
      for (const QVariant& v : stored.toList()) {
        if (v.typeId() != QMetaType::QString) return {};
        out.push_back(v.toString());
      }
      return out;
    }
    default:
      return {};
  }
}

void storeTextList(QSettings& settings, const char* key, const QStringList& list) {
  settings.setValue(QLatin1String(key), list);
}

QMap<QString, QString> storedTextMap(QSettings& settings, const char* key) {
  const QVariant stored = settings.value(QLatin1String(key));
  if (stored.typeId() != QMetaType::QVariantMap) return {};
  QMap<QString, QString> out;
  const QVariantMap map = stored.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.value().typeId() != QMetaType::QString) return {};
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

void storeTextMap(QSettings& settings, const char* key, const QMap<QString, QString>& map) {
  QVariantMap out;
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
  settings.setValue(QLatin1String(key), out);
}

}  // namespace kandro::library
