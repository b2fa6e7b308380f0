#include "app/contacts/address_book_picker_model.h"

#include <cstdio>

#include <QPointer>
#include <QUrl>

namespace kandro::contacts {

AddressBookPickerModel::AddressBookPickerModel(QObject* parent) : QAbstractListModel(parent) {}

void AddressBookPickerModel::load(const QString& path) {
  const QUrl url(path);
  const QString local = url.isLocalFile() ? url.toLocalFile() : path;
  AddressBookRead read = readAddressBook(local);
  if (read.error) {
    std::printf("Failed to fetch contacts: %s\n", read.error->toUtf8().constData());
    std::fflush(stdout);
  }
  sortPeople(read.people);
  finish(std::move(read.people));
}

void AddressBookPickerModel::loadNothing() { finish({}); }

void AddressBookPickerModel::chooseFile() {
  media::FilePickRequest request;
  request.title = tr("Select Contact");
  request.nameFilters = {tr("vCard files (*.vcf *.vcard)"), tr("All files (*)")};
  QPointer<AddressBookPickerModel> self(this);
  (picker_ ? *picker_ : media::systemFilePicker()).pick(request, [self](const QStringList& files) {
    if (self && !files.isEmpty()) self->load(files.first());
  });
}

void AddressBookPickerModel::finish(std::vector<AddressBookPerson> people) {
  beginResetModel();
  people_ = std::move(people);
  endResetModel();
  isLoading_ = false;
  emit loaded();
}

QVariantMap AddressBookPickerModel::person(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const AddressBookPerson& p = people_[static_cast<std::size_t>(row)];
  return {{"givenName", p.givenName},
          {"familyName", p.familyName},
          {"middleName", p.middleName},
          {"organizationName", p.organizationName},
          {"jobTitle", p.jobTitle},
          {"phoneNumbers", p.phoneNumbers},
          {"emailAddresses", p.emailAddresses}};
}

int AddressBookPickerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(people_.size());
}

QVariant AddressBookPickerModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  const AddressBookPerson& p = people_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case NameLineRole:
      return p.givenName + QLatin1Char(' ') + p.familyName;
    case InitialsRole:
      return pickerInitials(p);
    case FirstPhoneRole:
      return p.phoneNumbers.value(0);
    default:
      return {};
  }
}

QHash<int, QByteArray> AddressBookPickerModel::roleNames() const {
  return {{NameLineRole, "nameLine"}, {InitialsRole, "initials"}, {FirstPhoneRole, "firstPhone"}};
}

}  // namespace kandro::contacts
