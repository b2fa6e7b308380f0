#include "app/people/profiles/profile_draft.h"

#include "app/people/profiles/profile_text.h"
#include "app/platform/app_language.h"

namespace kandro::profile {
namespace {

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

}  // namespace

std::string_view rawValue(ProfileVisibility v) {
  switch (v) {
    case ProfileVisibility::everyone:
      return "everyone";
    case ProfileVisibility::contacts:
      return "contacts";
    case ProfileVisibility::onlyMe:
      return "only_me";
  }
  return "everyone";
}

std::optional<ProfileVisibility> visibilityFromRaw(std::string_view raw) {
  for (ProfileVisibility v : kAllVisibilities) {
    if (rawValue(v) == raw) return v;
  }
  return std::nullopt;
}

QString title(ProfileVisibility v) {
  switch (v) {
    case ProfileVisibility::everyone:
      return app::localizedString("Everyone");
    case ProfileVisibility::contacts:
      return app::localizedString("My Contacts");
    case ProfileVisibility::onlyMe:
      return app::localizedString("Only Me");
  }
  return {};
}

ProfileVisibility visibilityFromIndex(int index) {
  switch (index) {
    case 1:
      return ProfileVisibility::contacts;
    case 2:
      return ProfileVisibility::onlyMe;
    default:
      return ProfileVisibility::everyone;
  }
}

bool ProfileField::operator==(const ProfileField& o) const {
  return visibility == o.visibility && canonicallyEqual(value, o.value);
}

std::optional<std::string> ProfileDraft::fullName() const {
  std::string name;
  for (const std::string* part : {&givenName.value, &familyName.value}) {
    if (part->empty()) continue;
    if (!name.empty()) name += ' ';
    name += *part;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

bool ProfileDraft::operator==(const ProfileDraft& o) const {
  return givenName == o.givenName && familyName == o.familyName && middleName == o.middleName &&
         organization == o.organization && jobTitle == o.jobTitle && phones == o.phones &&
         notes == o.notes && avatar == o.avatar && sameOptionalText(avatarColor, o.avatarColor) &&
         sameOptionalText(avatarEmoji, o.avatarEmoji) && avatarVisibility == o.avatarVisibility &&
         sameOptionalText(email, o.email) && isDeleted == o.isDeleted && media == o.media;
}

}  // namespace kandro::profile
