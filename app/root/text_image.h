// `textImage`: a short text drawn as a picture in the system font at 18
// points, exactly the size the text measures, kept in a process-wide cache
// that only grows (a message row shows a short text this way).
//
// Thread safety: main thread only (needs the GUI application's fonts); the
// cache has no lock.
#pragma once

#include <memory>

#include <QImage>
#include <QString>

namespace kandro::root {

// The same text always returns the same image object.
std::shared_ptr<const QImage> textImage(const QString& text);

}  // namespace kandro::root
