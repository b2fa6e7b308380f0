// `ContactAvatar`: the add/edit-contact sheet's avatar, a part of
// `ContactEditorModel`: a picked picture made into the stored avatar (at most
// 512 pixels a side on white, JPEG), shown as a data URL, removed, and read
// from or written into the contact.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/media/files/file_picker.h"

namespace kandro::store {
class Contact;
}

namespace kandro::contacts {

class ContactAvatar : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the contact editor")
  Q_PROPERTY(bool hasAvatar READ hasAvatar NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)

 public:
  // The stored avatar of a picked picture: at most 512 pixels on its longest
  // side, transparent parts white, JPEG at quality 70; the bytes unchanged
  // when they are no picture.
  static QByteArray avatarFromPicture(const QByteArray& bytes);

  using QObject::QObject;

  bool hasAvatar() const { return !data_.isEmpty(); }
  QString avatarUrl() const;

  // Reads a picked picture file into the avatar; a file that cannot be read
  // leaves the avatar as it was.
  Q_INVOKABLE void loadAvatar(const QString& path);
  Q_INVOKABLE void removeAvatar();
  // Asks for a picture file and takes it as the avatar.
  Q_INVOKABLE void chooseAvatar();
  // The file dialogs; the desktop's when none (tests put their own).
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }

  // ---- driven by the editor ----
  // No avatar (a new contact).
  void clear();
  void loadFrom(const store::Contact& contact);
  void storeInto(store::Contact& contact) const;

 signals:
  void changed();

 private:
  QByteArray data_;
  media::FilePicker* picker_ = nullptr;
};

}  // namespace kandro::contacts
