#include "app/people/profiles/profile_form_rules.h"

#include <algorithm>

#include "app/people/profiles/profile_text.h"

namespace kandro::profile {

bool fieldHasValue(std::string_view value) { return !trimmedWhitespace(value).empty(); }

ProfileField phoneAt(const std::vector<ProfileField>& phones, std::size_t index) {
  if (index < phones.size()) return phones[index];
  return {"", ProfileVisibility::onlyMe};
}

void setPhoneAt(std::vector<ProfileField>& phones, std::size_t index, ProfileField field) {
  if (index < phones.size()) phones[index] = std::move(field);
}

void removePhoneAt(std::vector<ProfileField>& phones, std::size_t index) {
  if (index < phones.size()) phones.erase(phones.begin() + static_cast<long>(index));
}

void addPhone(std::vector<ProfileField>& phones) {
  phones.push_back({"", ProfileVisibility::onlyMe});
}

bool canAddPhone(std::size_t count) { return count < kMaxProfilePhones; }

int mediaPickerLimit(int limit, int count) { return std::max(1, limit - count); }

bool canAddMedia(int count, int limit, bool encoding, bool changing) {
  return count < limit && !encoding && !changing;
}

}  // namespace kandro::profile
