#include "app/store/contact.h"

#include <utility>

namespace kandro::store {
namespace {

// Decodes one UTF-8 sequence at `i`; an invalid byte reads as itself, which is
// never a space separator.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return b;
  }
  char32_t cp = len == 1 ? b : b & (0xff >> (len + 1));
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c & 0xc0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3f);
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

bool isSpaceSeparatorOrTab(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpaceSeparatorOrTab(nextCodePoint(s, i))) return false;
  }
  return true;
}

std::shared_ptr<Contact> Contact::make(
    Uuid id, std::string kandroId, std::optional<std::string> givenName,
    std::optional<std::string> familyName, std::optional<std::string> middleName,
    std::optional<std::string> organizationName, std::optional<std::string> jobTitle,
    std::vector<std::string> phoneNumbers, std::vector<std::string> emailAddresses,
    std::optional<std::string> notes, std::optional<Bytes> avatarData,
    std::optional<std::string> cnIdentifier, Date createdAt) {
  auto c = std::make_shared<Contact>();
  c->id_ = id;
  c->kandroId_ = std::move(kandroId);
  c->givenName_ = std::move(givenName);
  c->familyName_ = std::move(familyName);
  c->middleName_ = std::move(middleName);
  c->organizationName_ = std::move(organizationName);
  c->jobTitle_ = std::move(jobTitle);
  c->phoneNumbers_ = std::move(phoneNumbers);
  c->emailAddresses_ = std::move(emailAddresses);
  c->notes_ = std::move(notes);
  c->avatarData_ = std::move(avatarData);
  c->cnIdentifier_ = std::move(cnIdentifier);
  c->createdAt_ = createdAt;
  return c;
}

std::optional<std::string> Contact::displayName() const {
  std::optional<std::string> out;
  for (const auto* part : {&givenName_, &familyName_, &organizationName_, &jobTitle_}) {
    if (!part->has_value() || isBlank(**part)) continue;
    out = out ? *out + " " + **part : **part;
  }
  return out;
}

const EntityInfo& Contact::entity() {
  using M = Contact;
  static const EntityInfo info{
      "Contact",
      {
          column("id", &M::id_),
          column("kandroId", &M::kandroId_),
          column("givenName", &M::givenName_),
          column("familyName", &M::familyName_),
          column("middleName", &M::middleName_),
          column("organizationName", &M::organizationName_),
          column("jobTitle", &M::jobTitle_),
          column("phoneNumbers", &M::phoneNumbers_),
          column("emailAddresses", &M::emailAddresses_),
          column("notes", &M::notes_),
          column("avatarData", &M::avatarData_),
          column("cnIdentifier", &M::cnIdentifier_),
          column("createdAt", &M::createdAt_),
          column("syncUpdatedAt", &M::syncUpdatedAt_),
          column("syncPending", &M::syncPending_),
      },
      {{"Contact_kandroId", {"kandroId"}}, {"Contact_id", {"id"}}},
      [] { return std::shared_ptr<Model>(std::make_shared<Contact>()); },
  };
  return info;
}

}  // namespace kandro::store
