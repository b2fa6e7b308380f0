// `ContactFields`: the add/edit-contact sheet's text fields, a part of
// `ContactEditorModel`: the names, work, notes, phone numbers and e-mail
// addresses as typed, filled from a stored contact or an address-book person
// and written into the contact at save (the lists cleaned).
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kandro::store {
class Contact;
}

namespace kandro::contacts {

class ContactFields : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the contact editor")
  Q_PROPERTY(QString givenName MEMBER givenName_ NOTIFY changed)
  Q_PROPERTY(QString familyName MEMBER familyName_ NOTIFY changed)
  Q_PROPERTY(QString middleName MEMBER middleName_ NOTIFY changed)
  Q_PROPERTY(QString organizationName MEMBER organizationName_ NOTIFY changed)
  Q_PROPERTY(QString jobTitle MEMBER jobTitle_ NOTIFY changed)
  Q_PROPERTY(QString notes MEMBER notes_ NOTIFY changed)
  Q_PROPERTY(QStringList phoneNumbers READ phoneNumbers NOTIFY changed)
  Q_PROPERTY(QStringList emailAddresses READ emailAddresses NOTIFY changed)

 public:
  // The list after the save's clean-up: entries trimmed of spaces and tabs,
  // empty ones dropped, order kept.
  static QStringList cleaned(const QStringList& list);

  using QObject::QObject;

  QStringList phoneNumbers() const { return phoneNumbers_; }
  QStringList emailAddresses() const { return emailAddresses_; }

  Q_INVOKABLE void setPhone(int index, const QString& text);
  Q_INVOKABLE void addPhone();
  Q_INVOKABLE void removePhone(int index);
  Q_INVOKABLE void setEmail(int index, const QString& text);
  Q_INVOKABLE void addEmail();
  Q_INVOKABLE void removeEmail(int index);
  // Fills names, work, phones and e-mails from an address-book person (the
  // map of AddressBookPickerModel::person).
  Q_INVOKABLE void fill(const QVariantMap& person);

  // ---- driven by the editor ----
  // Every field empty (a new contact).
  void clear();
  void loadFrom(const store::Contact& contact);
  // Writes every field into `contact`: empty texts as none, lists cleaned.
  void storeInto(store::Contact& contact) const;

 signals:
  void changed();

 private:
  QString givenName_, familyName_, middleName_, organizationName_, jobTitle_, notes_;
  QStringList phoneNumbers_, emailAddresses_;
};

}  // namespace kandro::contacts
