// The rules of the profile form's rows: when a field counts as filled (its
// visibility mark can be opened), the phone list's reads, writes, additions
// and removals by index, and the gallery editor's limits.
//
// Thread safety: pure functions on values, safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "app/people/profiles/profile_draft.h"

namespace kandro::profile {

// "Add Phone" is offered while the draft holds fewer phones than this.
inline constexpr std::size_t kMaxProfilePhones = 10;

// The value holds something besides white space and line breaks.
bool fieldHasValue(std::string_view value);

// Entry `index` of `phones`, or an empty private field past the end.
ProfileField phoneAt(const std::vector<ProfileField>& phones, std::size_t index);
// Replaces entry `index`; nothing past the end.
void setPhoneAt(std::vector<ProfileField>& phones, std::size_t index, ProfileField field);
// Removes entry `index`; nothing past the end.
void removePhoneAt(std::vector<ProfileField>& phones, std::size_t index);
// Appends an empty phone that starts private.
void addPhone(std::vector<ProfileField>& phones);
bool canAddPhone(std::size_t count);

// The most pictures one pick may add: what is left under `limit`, never
// below 1.
int mediaPickerLimit(int limit, int count);
// The "Add Photo" menu can open: room is left and nothing is under way.
bool canAddMedia(int count, int limit, bool encoding, bool changing);

}  // namespace kandro::profile
