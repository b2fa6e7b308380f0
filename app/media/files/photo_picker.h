// The two QML-facing pieces of picking files:
//
// - `FilePickerState`: the flag with which the app asks the open chat to
//   show its file importer. The root view owns the one instance and hands it
//   to the chat screen; only the chat screen sets `shouldOpen`, and the
//   importer clears it when it closes, whether files were chosen or not.
// - `PhotoPicker`: the back end of `PhotoPickerView`: `open()` shows the
//   choice of pictures and videos and writes what the user chose (at most
//   `maxSelectionCount`) into `selectedItems`, which its owner watches.
//   Cancelling leaves `selectedItems` as it was.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

namespace kandro::media {

class FilePicker;

class FilePickerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool shouldOpen READ shouldOpen WRITE setShouldOpen NOTIFY shouldOpenChanged)

 public:
  using QObject::QObject;
  bool shouldOpen() const { return shouldOpen_; }
  void setShouldOpen(bool value);

 signals:
  void shouldOpenChanged();

 private:
  bool shouldOpen_ = false;
};

class PhotoPicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QStringList selectedItems READ selectedItems WRITE setSelectedItems NOTIFY
                 selectedItemsChanged)
  Q_PROPERTY(int maxSelectionCount READ maxSelectionCount WRITE setMaxSelectionCount NOTIFY
                 maxSelectionCountChanged)

 public:
  explicit PhotoPicker(QObject* parent = nullptr);

  QStringList selectedItems() const { return selectedItems_; }
  void setSelectedItems(const QStringList& items);
  int maxSelectionCount() const { return maxSelectionCount_; }
  void setMaxSelectionCount(int count);

  Q_INVOKABLE void open();

  // The dialogs to use (the desktop's by default); the picker is not owned.
  void setFilePicker(FilePicker* picker) { picker_ = picker; }

 signals:
  void selectedItemsChanged();
  void maxSelectionCountChanged();

 private:
  QStringList selectedItems_;
  int maxSelectionCount_;
  FilePicker* picker_;
};

}  // namespace kandro::media
