#include "app/media/view/viewer_actions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "app/media/files/file_copies.h"
#include "app/media/files/file_picker.h"
#include "app/media/view/media_pictures.h"
#include "app/media/view/viewed_file_actions.h"
#include "app/media/view/viewer_rules.h"

namespace kandro::media {

ViewerActions::ViewerActions(QObject* parent) : QObject(parent) {}

void ViewerActions::setPath(const QString& path) {
  if (path == path_) return;
  path_ = path;
  decoded_.reset();
  decodeTried_ = false;
  canOpen_ = opensInDefaultApp(path_);
  emit pathChanged();
}

void ViewerActions::setIsVideo(bool v) {
  if (v == isVideo_) return;
  isVideo_ = v;
  emit isVideoChanged();
}

void ViewerActions::setQuarterTurns(int turns) {
  if (turns == quarterTurns_) return;
  quarterTurns_ = turns;
  emit quarterTurnsChanged();
}

bool ViewerActions::turned() const { return effectiveQuarterTurns(quarterTurns_) != 0; }

std::optional<QImage> ViewerActions::turnedPicture() {
  if (isVideo_ || !turned()) return std::nullopt;
  if (!decodeTried_) {
    decodeTried_ = true;
    decoded_ = thumbnailImage(path_, kViewerPixels);
  }
  if (!decoded_) return std::nullopt;
  return media::turnedPicture(*decoded_, quarterTurns_);
}

void ViewerActions::copy() {
  if (path_.isEmpty()) return;
  if (const auto picture = turnedPicture()) {
    auto data = std::make_unique<QMimeData>();
    data->setImageData(*picture);
    QGuiApplication::clipboard()->setMimeData(data.release());
    return;
  }
  copyFileToPasteboard(path_);
}

void ViewerActions::saveAs() {
  if (path_.isEmpty()) return;
  FilePicker& picker = picker_ ? *picker_ : systemFilePicker();
  picker.pick(saveRequestFor(path_),
              [self = QPointer<ViewerActions>(this)](const QStringList& chosen) {
                if (self && !chosen.isEmpty()) self->saveTo(chosen.front());
              });
}

bool ViewerActions::saveTo(const QString& destination) {
  if (path_.isEmpty() || destination.isEmpty()) return false;
  return saveViewedFile(path_, destination, turnedPicture()) == SaveResult::saved;
}

void ViewerActions::open() {
  // Checked again at the click: the file may have changed since.
  if (!opensInDefaultApp(path_)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(path_));
}

}  // namespace kandro::media
