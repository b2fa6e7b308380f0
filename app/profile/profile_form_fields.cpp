// ProfileFormFields: the form rows' reads and edits on the view model's draft.
#include "app/profile/profile_form_fields.h"

#include <utility>

#include "app/people/profiles/profile_form_rules.h"
#include "app/profile/profile_view_model.h"

namespace kandro::profile {
namespace {

// The field of `draft` that `key` names; null for an unknown key.
const ProfileField* formField(const ProfileDraft& draft, const QString& key) {
  if (key == QLatin1String("givenName")) return &draft.givenName;
  if (key == QLatin1String("familyName")) return &draft.familyName;
  if (key == QLatin1String("middleName")) return &draft.middleName;
  if (key == QLatin1String("organization")) return &draft.organization;
  if (key == QLatin1String("jobTitle")) return &draft.jobTitle;
  if (key == QLatin1String("notes")) return &draft.notes;
  return nullptr;
}

ProfileField* formField(ProfileDraft& draft, const QString& key) {
  return const_cast<ProfileField*>(formField(std::as_const(draft), key));
}

}  // namespace

ProfileFormFields::ProfileFormFields(ProfileViewModel& owner) : QObject(&owner), owner_(owner) {
  connect(&owner, &ProfileViewModel::draftChanged, this, &ProfileFormFields::changed);
}

const ProfileDraft& ProfileFormFields::draft() const { return owner_.draft(); }

QString ProfileFormFields::email() const {
  return draft().email ? QString::fromStdString(*draft().email) : QStringLiteral("\u2014");
}

int ProfileFormFields::phoneCount() const { return static_cast<int>(draft().phones.size()); }

bool ProfileFormFields::canAddPhone() const { return profile::canAddPhone(draft().phones.size()); }

QString ProfileFormFields::fieldValue(const QString& key) const {
  const ProfileField* f = formField(draft(), key);
  return f ? QString::fromStdString(f->value) : QString();
}

void ProfileFormFields::setFieldValue(const QString& key, const QString& value) {
  ProfileDraft edited = draft();
  ProfileField* f = formField(edited, key);
  if (!f || f->value == value.toStdString()) return;
  f->value = value.toStdString();
  owner_.setDraft(std::move(edited));
}

int ProfileFormFields::fieldVisibility(const QString& key) const {
  const ProfileField* f = formField(draft(), key);
  return f ? static_cast<int>(f->visibility) : 0;
}

void ProfileFormFields::setFieldVisibility(const QString& key, int visibility) {
  ProfileDraft edited = draft();
  ProfileField* f = formField(edited, key);
  if (!f || f->visibility == visibilityFromIndex(visibility)) return;
  f->visibility = visibilityFromIndex(visibility);
  owner_.setDraft(std::move(edited));
}

bool ProfileFormFields::hasValue(const QString& text) const {
  return fieldHasValue(text.toStdString());
}

QString ProfileFormFields::phoneValue(int index) const {
  if (index < 0) return {};
  return QString::fromStdString(phoneAt(draft().phones, static_cast<size_t>(index)).value);
}

void ProfileFormFields::setPhoneValue(int index, const QString& value) {
  if (index < 0 || static_cast<size_t>(index) >= draft().phones.size()) return;
  ProfileField f = draft().phones[static_cast<size_t>(index)];
  if (f.value == value.toStdString()) return;
  f.value = value.toStdString();
  ProfileDraft edited = draft();
  setPhoneAt(edited.phones, static_cast<size_t>(index), std::move(f));
  owner_.setDraft(std::move(edited));
}

int ProfileFormFields::phoneVisibility(int index) const {
  if (index < 0) return static_cast<int>(ProfileVisibility::onlyMe);
  return static_cast<int>(phoneAt(draft().phones, static_cast<size_t>(index)).visibility);
}

void ProfileFormFields::setPhoneVisibility(int index, int visibility) {
  if (index < 0 || static_cast<size_t>(index) >= draft().phones.size()) return;
  ProfileDraft edited = draft();
  edited.phones[static_cast<size_t>(index)].visibility = visibilityFromIndex(visibility);
  owner_.setDraft(std::move(edited));
}

void ProfileFormFields::addPhone() {
  ProfileDraft edited = draft();
  profile::addPhone(edited.phones);
  owner_.setDraft(std::move(edited));
}

void ProfileFormFields::removePhone(int index) {
  if (index < 0) return;
  ProfileDraft edited = draft();
  removePhoneAt(edited.phones, static_cast<size_t>(index));
  owner_.setDraft(std::move(edited));
}

QString ProfileFormFields::visibilityTitle(int visibility) const {
  return title(visibilityFromIndex(visibility));
}

}  // namespace kandro::profile
