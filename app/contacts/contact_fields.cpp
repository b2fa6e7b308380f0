// ContactFields: the edits of the sheet's lists and the copies to and from a
// stored contact.
#include "app/contacts/contact_fields.h"

#include <optional>
#include <string>
#include <vector>

#include "app/store/contact.h"

namespace kandro::contacts {
namespace {

std::optional<std::string> stored(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

std::vector<std::string> storedList(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList shown(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

QString shown(const std::optional<std::string>& text) {
  return QString::fromStdString(text.value_or(""));
}

}  // namespace

QStringList ContactFields::cleaned(const QStringList& list) {
  QStringList out;
  for (const QString& entry : list) {
    qsizetype from = 0, to = entry.size();
    auto horizontal = [](QChar c) {
      return c == ' ' || c == '\t' || c.category() == QChar::Separator_Space;
    };
    while (from < to && horizontal(entry[from])) ++from;
    while (to > from && horizontal(entry[to - 1])) --to;
    if (to > from) out << entry.mid(from, to - from);
  }
  return out;
}

void ContactFields::setPhone(int index, const QString& text) {
  if (index < 0 || index >= phoneNumbers_.size() || phoneNumbers_[index] == text) return;
  phoneNumbers_[index] = text;
  emit changed();
}

void ContactFields::addPhone() {
  phoneNumbers_ << QString();
  emit changed();
}

void ContactFields::removePhone(int index) {
  if (index < 0 || index >= phoneNumbers_.size()) return;
  phoneNumbers_.removeAt(index);
  emit changed();
}

void ContactFields::setEmail(int index, const QString& text) {
  if (index < 0 || index >= emailAddresses_.size() || emailAddresses_[index] == text) return;
  emailAddresses_[index] = text;
  emit changed();
}

void ContactFields::addEmail() {
  emailAddresses_ << QString();
  emit changed();
}

void ContactFields::removeEmail(int index) {
  if (index < 0 || index >= emailAddresses_.size()) return;
  emailAddresses_.removeAt(index);
  emit changed();
}

void ContactFields::fill(const QVariantMap& person) {
  givenName_ = person.value("givenName").toString();
  familyName_ = person.value("familyName").toString();
  middleName_ = person.value("middleName").toString();
  organizationName_ = person.value("organizationName").toString();
  jobTitle_ = person.value("jobTitle").toString();
  phoneNumbers_ = person.value("phoneNumbers").toStringList();
  emailAddresses_ = person.value("emailAddresses").toStringList();
  emit changed();
}

void ContactFields::clear() {
  givenName_ = familyName_ = middleName_ = organizationName_ = jobTitle_ = notes_ = QString();
  phoneNumbers_.clear();
  emailAddresses_.clear();
  emit changed();
}

void ContactFields::loadFrom(const store::Contact& c) {
  givenName_ = shown(c.givenName());
  familyName_ = shown(c.familyName());
  middleName_ = shown(c.middleName());
  organizationName_ = shown(c.organizationName());
  jobTitle_ = shown(c.jobTitle());
  phoneNumbers_ = shown(c.phoneNumbers());
  emailAddresses_ = shown(c.emailAddresses());
  notes_ = shown(c.notes());
  emit changed();
}

void ContactFields::storeInto(store::Contact& c) const {
  c.setGivenName(stored(givenName_));
  c.setFamilyName(stored(familyName_));
  c.setMiddleName(stored(middleName_));
  c.setOrganizationName(stored(organizationName_));
  c.setJobTitle(stored(jobTitle_));
  c.setPhoneNumbers(storedList(cleaned(phoneNumbers_)));
  c.setEmailAddresses(storedList(cleaned(emailAddresses_)));
  c.setNotes(stored(notes_));
}

}  // namespace kandro::contacts
