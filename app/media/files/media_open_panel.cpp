#include "app/media/files/media_open_panel.h"

#include <pwd.h>
#include <unistd.h>

#include <QMimeDatabase>

#include "app/platform/app_language.h"

namespace kandro::media {
namespace {

QStringList globsOf(const QString& prefix) {
  QStringList globs;
  for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
    if (!type.name().startsWith(prefix)) continue;
    for (const QString& glob : type.globPatterns())
      if (!globs.contains(glob)) globs << glob;
  }
  globs.sort();
  return globs;
}

QString filter(const char* label, const QStringList& globs) {
  return app::localizedString(label) + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) +
         QLatin1Char(')');
}

FilePickRequest mediaRequest() {
  FilePickRequest request;
  request.mode = FilePickRequest::Mode::openFiles;
  request.title = app::localizedString("Select photos or videos");
  request.nameFilters = mediaNameFilters();
  request.directory = realHomeFolder();
  request.multiple = true;
  return request;
}

}  // namespace

QStringList mediaNameFilters() {
  const QStringList pictures = globsOf(QStringLiteral("image/"));
  const QStringList videos = globsOf(QStringLiteral("video/"));
  return {filter("Pictures and videos", pictures + videos), filter("Pictures", pictures),
          filter("Videos", videos)};
}

QString realHomeFolder() {
  const passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_dir || !*entry->pw_dir) return {};
  return QString::fromLocal8Bit(entry->pw_dir);
}

void presentMediaOpenPanel(FilePicker& picker, std::function<void(const QStringList&)> completion) {
  picker.pick(mediaRequest(), std::move(completion));
}

void presentPhotoPicker(FilePicker& picker, int maxSelectionCount,
                        std::function<void(const QStringList&)> completion) {
  picker.pick(mediaRequest(),
              [maxSelectionCount, completion = std::move(completion)](const QStringList& files) {
                completion(files.mid(0, std::max(0, maxSelectionCount)));
              });
}

}  // namespace kandro::media
