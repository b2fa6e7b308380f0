// Picking pictures and videos: the open panel of the composers and the edit
// sheet, and the photo picker with its cap on one choice.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "app/media/files/file_picker.h"

namespace kandro::media {

// The chat screen's cap on one photo-picker choice.
inline constexpr int kPhotoPickerMaxSelection = 20;

// "Pictures and videos", "Pictures", "Videos": name filters of every picture
// and video type the system knows, in that order.
QStringList mediaNameFilters();

// The user's home folder from the password database (not $HOME, which a
// sandbox or a test may move); empty when there is no entry.
QString realHomeFolder();

// Lets the user choose pictures and videos, several at once, starting in the
// real home folder. `completion` gets every chosen file in the dialog's
// order; cancelling calls nothing.
void presentMediaOpenPanel(FilePicker& picker, std::function<void(const QStringList&)> completion);

// The same choice for the photo picker: at most `maxSelectionCount` files
// reach `completion` (the first ones chosen).
void presentPhotoPicker(FilePicker& picker, int maxSelectionCount,
                        std::function<void(const QStringList&)> completion);

}  // namespace kandro::media
