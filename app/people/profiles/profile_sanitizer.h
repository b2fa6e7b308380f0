// The clean-up the profile screen runs on its draft after every change:
// invisible and control characters out of the text fields, each field cut to
// its length, at most ten phones, each reduced to the characters a phone
// number may hold. Applying it to its own result changes nothing.
//
// Thread safety: a pure function, safe from any thread.
#pragma once

#include <cstddef>

#include "app/people/profiles/profile_draft.h"

namespace kandro::profile {

// Kept lengths, in Unicode scalars after the removal.
inline constexpr std::size_t kNameScalars = 64;           // given, family and middle name
inline constexpr std::size_t kOrganizationScalars = 100;  // organization and job title
inline constexpr std::size_t kNotesScalars = 2000;
inline constexpr std::size_t kMaxPhones = 10;

// The cleaned copy of `draft`; the avatar members, the e-mail address, the
// deletion mark and the gallery are copied unchanged.
ProfileDraft sanitize(const ProfileDraft& draft);

}  // namespace kandro::profile
