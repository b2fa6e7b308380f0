#include "app/media/files/file_copies.h"

#include <filesystem>
#include <system_error>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QStandardPaths>
#include <QUuid>

#include "app/media/files/shown_name.h"
#include "app/media/prep/file_drop_paste.h"
#include "app/platform/owner_only_file.h"

namespace kandro::media {

bool copyFileOver(const QString& source, const QString& dest) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path from = source.toStdString();
  const fs::path to = dest.toStdString();
  if (!fs::is_regular_file(from, ec)) return false;
  if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) return false;
  const fs::path partial =
      to.parent_path() /
      ("." + to.filename().string() + "." +
       QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".partial");
  // A fresh file of the user's: a copy would keep the owner-only mode of
  // the app's file.
  fs::remove(partial, ec);
  if (!app::copyToNewUserFile(source, QString::fromStdString(partial.string()))) {
    fs::remove(partial, ec);
    return false;
  }
  // A folder standing at the chosen name is not replaced.
  fs::rename(partial, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return false;
  }
  return true;
}

QString saveFolderFor(const QString& path) {
  const auto kind = fileClassOf(path) == FileClass::other ? QStandardPaths::DownloadLocation
                                                          : QStandardPaths::PicturesLocation;
  for (const auto location : {kind, QStandardPaths::DownloadLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && folder != QDir::homePath() && QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

FilePickRequest saveRequestFor(const QString& path) {
  FilePickRequest request;
  request.mode = FilePickRequest::Mode::saveFile;
  request.directory = saveFolderFor(path);
  request.suggestedName = shownNameOf(path);
  return request;
}

void saveFileCopy(FilePicker& picker, const QString& path) {
  picker.pick(saveRequestFor(path),
              [path](const QStringList& chosen) { copyFileOver(path, chosen.front()); });
}

std::unique_ptr<QMimeData> clipboardContentsForCopy(const QString& path) {
  if (fileClassOf(path) == FileClass::picture &&
      QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) != 0) {
    const QImage picture(path);
    if (!picture.isNull()) {
      auto data = std::make_unique<QMimeData>();
      data->setImageData(picture);
      return data;
    }
  }
  return clipboardDataForFile(path);
}

void copyFileToPasteboard(const QString& path) {
  QGuiApplication::clipboard()->setMimeData(clipboardContentsForCopy(path).release());
}

}  // namespace kandro::media
