// `ProfileFormFields`: the profile screen's form rows, a part of
// `ProfileViewModel`: the named text fields, the phones by index, their
// visibility marks and the read-only e-mail address. Every edit goes into
// the view model's draft, which cleans it; `changed` follows the draft.
//
// Field keys: "givenName", "familyName", "middleName", "organization",
// "jobTitle" and "notes". Visibilities are 0 everyone, 1 contacts, 2 only me.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"

namespace kandro::profile {

class ProfileViewModel;

class ProfileFormFields : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the profile view model")
  Q_PROPERTY(QString email READ email NOTIFY changed)
  Q_PROPERTY(int phoneCount READ phoneCount NOTIFY changed)
  Q_PROPERTY(bool canAddPhone READ canAddPhone NOTIFY changed)

 public:
  // `owner` holds the draft and is the part's parent.
  explicit ProfileFormFields(ProfileViewModel& owner);

  QString email() const;
  int phoneCount() const;
  bool canAddPhone() const;

  Q_INVOKABLE QString fieldValue(const QString& key) const;
  Q_INVOKABLE void setFieldValue(const QString& key, const QString& value);
  Q_INVOKABLE int fieldVisibility(const QString& key) const;
  Q_INVOKABLE void setFieldVisibility(const QString& key, int visibility);
  // Whether the text holds more than white space (its mark can be opened).
  Q_INVOKABLE bool hasValue(const QString& text) const;
  Q_INVOKABLE QString phoneValue(int index) const;
  Q_INVOKABLE void setPhoneValue(int index, const QString& value);
  Q_INVOKABLE int phoneVisibility(int index) const;
  Q_INVOKABLE void setPhoneVisibility(int index, int visibility);
  Q_INVOKABLE void addPhone();
  Q_INVOKABLE void removePhone(int index);
  // "Everyone", "My Contacts" or "Only Me" in the app's language.
  Q_INVOKABLE QString visibilityTitle(int visibility) const;

 signals:
  void changed();

 private:
  const ProfileDraft& draft() const;

  ProfileViewModel& owner_;
};

}  // namespace kandro::profile
