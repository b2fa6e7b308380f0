// The alert the message field shows when the clipboard names picture or
// video files that another program keeps to itself, so nothing could be
// pasted.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

class QMessageBox;
class QWindow;

namespace kandro::media {

// The alert, in the app's language, with its one button.
std::unique_ptr<QMessageBox> makeUnpastablePictureAlert();

// Over `window` as a window-modal dialog (returns at once); without a window,
// modal to the whole app until dismissed.
void showUnpastablePictureAlert(QWindow* window);

}  // namespace kandro::media
