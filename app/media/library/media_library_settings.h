// Reading and writing the library's user settings in the shapes it keeps
// them: a list of texts and a dictionary from text to text. A stored value of
// any other shape reads as empty.
//
// Thread safety: free functions over the given handle; the caller keeps the
// handle on one thread.
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "app/platform/stored_settings.h"

namespace kandro::library {

// The texts of `setting`; empty when absent or not a list of texts. The
// settings file keeps a list of one text as that text, which reads as a list
// of one.
QStringList storedTextList(QSettings& settings, const app::stored::Setting<QStringList>& setting);
void storeTextList(QSettings& settings, const app::stored::Setting<QStringList>& setting,
                   const QStringList& list);

// The dictionary of `setting`; empty when absent or when any value is not a
// text.
QMap<QString, QString> storedTextMap(QSettings& settings,
                                     const app::stored::Setting<QVariantMap>& setting);
void storeTextMap(QSettings& settings, const app::stored::Setting<QVariantMap>& setting,
                  const QMap<QString, QString>& map);

}  // namespace kandro::library
