// `AddressBookPickerModel`: the "Select Contact" sheet's list, read from a
// vCard file the user picks. Rows are ordered by given name followed by
// family name in code-point order (stable). A file that cannot be read, or
// cards that cannot, print "Failed to fetch contacts: " and the reason on
// standard output; the list keeps whatever could be read.
//
// Roles: nameLine (given name, a space, family name), initials, firstPhone
// ("" without phones).
//
// Thread safety: main thread only.
#pragma once

#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QVariantMap>

#include "app/media/files/file_picker.h"
#include "app/people/contacts/address_book_source.h"

namespace kandro::contacts {

class AddressBookPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY loaded)
  Q_PROPERTY(int count READ count NOTIFY loaded)

 public:
  enum Role { NameLineRole = Qt::UserRole + 1, InitialsRole, FirstPhoneRole };
  Q_ENUM(Role)

  explicit AddressBookPickerModel(QObject* parent = nullptr);

  bool isLoading() const { return isLoading_; }
  int count() const { return rowCount(); }
  // Reads the file at `path` (a local path or a file URL) and replaces the rows.
  Q_INVOKABLE void load(const QString& path);
  // Loading ended without a file: the empty list.
  Q_INVOKABLE void loadNothing();
  // Asks for a vCard file and loads it; cancelling leaves the list as it is.
  Q_INVOKABLE void chooseFile();
  // The file dialogs; the desktop's when none (tests put their own).
  void setFilePicker(media::FilePicker* picker) { picker_ = picker; }
  // The person of `row` as a map (givenName, familyName, middleName,
  // organizationName, jobTitle, phoneNumbers, emailAddresses); empty when the
  // row does not exist.
  Q_INVOKABLE QVariantMap person(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void loaded();

 private:
  void finish(std::vector<AddressBookPerson> people);

  std::vector<AddressBookPerson> people_;
  bool isLoading_ = true;
  media::FilePicker* picker_ = nullptr;
};

}  // namespace kandro::contacts
