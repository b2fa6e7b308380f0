// The name of a local file as the app shows it and offers it for a copy.
//
// Thread safety: a pure function.
#pragma once

#include <QFileInfo>
#include <QString>

#include "internal/text/shown_file_name.h"

namespace kandro::media {

// The last part of `path` through text::shownFileName: no direction
// controls or other invisible format characters, no line breaks.
inline QString shownNameOf(const QString& path) {
  return QString::fromStdString(text::shownFileName(QFileInfo(path).fileName().toStdString()));
}

}  // namespace kandro::media
