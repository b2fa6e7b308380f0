// The app's one preview window for local files: a picture, an animated GIF,
// a video or a text shown inside the app; any other file is handed to the
// desktop's default program when that is safe (see `preview_kind.h`), else
// described in the window.
//
// The window is made on the first preview (960 × 640, centred, then moved
// to the frame the user last gave it, kept across runs) and reused after:
// each preview replaces the one before (a playing video stops) and the title
// follows the file. Closing only hides it. A preview opened while a dialog
// of the app has the focus stands above that dialog.
//
// The app's start builds the run's one and gives it to its QML engine; a
// screen without one opens no preview.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>

#include <QString>

class QWidget;

namespace kandro::media {

enum class PreviewKind;

class FilePreview {
 public:
  FilePreview();
  ~FilePreview();

  void show(const QString& path);

  // The window, once made; what it shows now.
  QWidget* window() const;
  std::optional<PreviewKind> shownKind() const;

 private:
  class Window;
  std::unique_ptr<Window> window_;
};

}  // namespace kandro::media
