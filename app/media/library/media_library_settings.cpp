#include "app/media/library/media_library_settings.h"

#include <QVariantList>
#include <QVariantMap>

#include "app/platform/stored_settings.h"

namespace kandro::library {

QStringList storedTextList(QSettings& settings, const app::stored::Setting<QStringList>& setting) {
  const QVariant stored = settings.value(setting.name());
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

void storeTextList(QSettings& settings, const app::stored::Setting<QStringList>& setting,
                   const QStringList& list) {
  app::stored::write(settings, setting, list);
}

QMap<QString, QString> storedTextMap(QSettings& settings,
                                     const app::stored::Setting<QVariantMap>& setting) {
  const QVariant stored = settings.value(setting.name());
  if (stored.typeId() != QMetaType::QVariantMap) return {};
  QMap<QString, QString> out;
  const QVariantMap map = stored.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.value().typeId() != QMetaType::QString) return {};
    out.insert(it.key(), it.value().toString());
  }
  return out;
}

void storeTextMap(QSettings& settings, const app::stored::Setting<QVariantMap>& setting,
                  const QMap<QString, QString>& map) {
  QVariantMap out;
  for (auto it = map.begin(); it != map.end(); ++it) out.insert(it.key(), it.value());
  app::stored::write(settings, setting, out);
}

}  // namespace kandro::library
