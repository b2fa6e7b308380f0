#include "app/media/files/photo_picker.h"

#include <QPointer>

#include "app/media/files/media_open_panel.h"

namespace kandro::media {

void FilePickerState::setShouldOpen(bool value) {
  if (shouldOpen_ == value) return;
  shouldOpen_ = value;
  emit shouldOpenChanged();
}

PhotoPicker::PhotoPicker(QObject* parent)
    : QObject(parent), maxSelectionCount_(kPhotoPickerMaxSelection), picker_(&systemFilePicker()) {}

void PhotoPicker::setSelectedItems(const QStringList& items) {
  if (selectedItems_ == items) return;
  selectedItems_ = items;
  emit selectedItemsChanged();
}

void PhotoPicker::setMaxSelectionCount(int count) {
  if (maxSelectionCount_ == count) return;
  maxSelectionCount_ = count;
  emit maxSelectionCountChanged();
}

void PhotoPicker::open() {
  // The dialog answers later; the picker may be gone by then.
  presentPhotoPicker(*picker_, maxSelectionCount_,
                     [self = QPointer<PhotoPicker>(this)](const QStringList& files) {
                       if (self) self->setSelectedItems(files);
                     });
}

}  // namespace kandro::media
