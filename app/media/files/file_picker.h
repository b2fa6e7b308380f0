// The seam through which the app asks the user for files: which files to
// open, or where to save one. The program uses the desktop's file dialogs
// (`systemFilePicker()`); tests hand in their own picker and answer at once.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace kandro::media {

struct FilePickRequest {
  enum class Mode { openFiles, saveFile };
  Mode mode = Mode::openFiles;
  QString title;
  // Name filters as file dialogs take them ("Pictures (*.png *.jpg)"), the
  // first selected; empty for any file.
  QStringList nameFilters;
  QString directory;      // where the dialog starts; its own default when empty
  QString suggestedName;  // saveFile: the name field
  bool multiple = false;  // openFiles: several files at once
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Shows the picker and returns at once. `chosen` runs later on the main
  // thread with the absolute paths, in the dialog's order, only when the user
  // confirmed; cancelling calls nothing.
  virtual void pick(const FilePickRequest& request,
                    std::function<void(const QStringList&)> chosen) = 0;
};

// The desktop's file dialogs, one free-standing dialog per request.
FilePicker& systemFilePicker();

}  // namespace kandro::media
