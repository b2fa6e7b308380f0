#include "app/people/profiles/profile_sanitizer.h"

#include "app/people/profiles/profile_text.h"

namespace kandro::profile {
namespace {

void clean(ProfileField& field, std::size_t limit) {
  field.value = prefixScalars(stripControls(field.value), limit);
}

}  // namespace

ProfileDraft sanitize(const ProfileDraft& draft) {
  ProfileDraft out = draft;
  clean(out.givenName, kNameScalars);
  clean(out.familyName, kNameScalars);
  clean(out.middleName, kNameScalars);
  clean(out.organization, kOrganizationScalars);
  clean(out.jobTitle, kOrganizationScalars);
  out.notes.value = prefixScalars(stripControlsKeepingLineFeeds(draft.notes.value), kNotesScalars);
  if (out.phones.size() > kMaxPhones) out.phones.resize(kMaxPhones);
  for (auto& phone : out.phones) phone.value = cleanPhone(phone.value);
  return out;
}

}  // namespace kandro::profile
