// `AddressBookSource`: the people of an address book exported as a vCard
// file (.vcf, vCard 3.0 and 4.0). Reads N, ORG, TITLE, TEL and EMAIL, with
// folded lines, escaped texts and grouped property names, and orders the
// people by given name followed by family name, in code-point order, keeping
// the file's order among equal keys.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kandro::contacts {

struct AddressBookPerson {
  // Position of the card in its file; identifies the person.
  QString identifier;
  QString givenName;
  QString familyName;
  QString middleName;
  QString organizationName;
  QString jobTitle;
  QStringList phoneNumbers;
  QStringList emailAddresses;
};

struct AddressBookRead {
  std::vector<AddressBookPerson> people;
  // Why reading stopped or skipped cards; empty when all went well.
  std::optional<QString> error;
};

// The people of the cards in `bytes`, in file order. A card that is not
// UTF-8 text is skipped and named in `error`; the other cards stay.
AddressBookRead parseVCards(const QByteArray& bytes);

// Reads the file at `path` and parses it; an unreadable file gives no people
// and the reason in `error`.
AddressBookRead readAddressBook(const QString& path);

// Orders by given name immediately followed by family name, comparing code
// points (upper-case Latin before lower-case), stable.
void sortPeople(std::vector<AddressBookPerson>& people);

// The first user-perceived character of `text` (empty for an empty text).
QString firstCharacter(const QString& text);

// The picker row's initials: the first characters of given and family name,
// "?" when both names are empty.
QString pickerInitials(const AddressBookPerson& person);

}  // namespace kandro::contacts
