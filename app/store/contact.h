// `Contact`: the stored row of one entry of the user's contact book.
//
// Thread safety: as every model, confined to the thread of its context.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/store/model.h"
#include "app/store/predicate.h"

namespace kandro::store {

class Contact final : public Model {
 public:
  static std::shared_ptr<Contact> make(
      Uuid id, std::string kandroId, std::optional<std::string> givenName,
      std::optional<std::string> familyName, std::optional<std::string> middleName,
      std::optional<std::string> organizationName, std::optional<std::string> jobTitle,
      std::vector<std::string> phoneNumbers, std::vector<std::string> emailAddresses,
      std::optional<std::string> notes, std::optional<Bytes> avatarData,
      std::optional<std::string> cnIdentifier, Date createdAt);

  static const EntityInfo& entity();
  const EntityInfo& entityInfo() const override { return entity(); }

  // The name shown for the contact: given name, family name, organisation and
  // job title, each left out when absent or blank (spaces and tabs only), the
  // rest joined by one space as stored; no value when nothing is left.
  std::optional<std::string> displayName() const;

  KANDRO_STORE_ATTR(Uuid, id, setId);
  KANDRO_STORE_ATTR(std::string, kandroId, setKandroId);
  KANDRO_STORE_ATTR(std::optional<std::string>, givenName, setGivenName);
  KANDRO_STORE_ATTR(std::optional<std::string>, familyName, setFamilyName);
  KANDRO_STORE_ATTR(std::optional<std::string>, middleName, setMiddleName);
  KANDRO_STORE_ATTR(std::optional<std::string>, organizationName, setOrganizationName);
  KANDRO_STORE_ATTR(std::optional<std::string>, jobTitle, setJobTitle);
  KANDRO_STORE_ATTR(std::vector<std::string>, phoneNumbers, setPhoneNumbers);
  KANDRO_STORE_ATTR(std::vector<std::string>, emailAddresses, setEmailAddresses);
  KANDRO_STORE_ATTR(std::optional<std::string>, notes, setNotes);
  KANDRO_STORE_ATTR(std::optional<Bytes>, avatarData, setAvatarData);
  KANDRO_STORE_ATTR(std::optional<std::string>, cnIdentifier, setCnIdentifier);
  KANDRO_STORE_ATTR(Date, createdAt, setCreatedAt);
  KANDRO_STORE_ATTR(std::optional<std::int64_t>, syncUpdatedAt, setSyncUpdatedAt);
  KANDRO_STORE_ATTR(std::optional<bool>, syncPending, setSyncPending);
};

namespace contact_col {
using E = Contact;
inline const Col<E, Uuid> id{"id"};
inline const Col<E, std::string> kandroId{"kandroId"};
inline const Col<E, std::optional<std::string>> givenName{"givenName"};
inline const Col<E, std::optional<std::string>> familyName{"familyName"};
}  // namespace contact_col

// True when `s` is made only of tabs and Unicode space separators (an empty
// text counts as blank). Line breaks are not blank.
bool isBlank(std::string_view s);

}  // namespace kandro::store
