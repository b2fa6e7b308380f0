#include "app/people/profiles/profile_form_rules.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

TEST(ProfileFormRulesTest, FilledFieldsAndPhoneList) {
  for (const char* blank : {"", "   ", "\n\n ", "\t"}) {
    SCOPED_TRACE(blank);
    EXPECT_FALSE(fieldHasValue(blank));
  }
  EXPECT_TRUE(fieldHasValue(" a "));
  EXPECT_TRUE(fieldHasValue("\nnote\n"));

  std::vector<ProfileField> phones;
  addPhone(phones);
  ASSERT_EQ(phones.size(), 1u);
  EXPECT_EQ(phones[0].visibility, ProfileVisibility::onlyMe);
  EXPECT_EQ(phones[0].value, "");
  phones = {{"1", ProfileVisibility::everyone},
            {"2", ProfileVisibility::contacts},
            {"3", ProfileVisibility::onlyMe}};
  removePhoneAt(phones, 0);
  ASSERT_EQ(phones.size(), 2u);
  EXPECT_EQ(phones[0], (ProfileField{"2", ProfileVisibility::contacts}));
  EXPECT_EQ(phones[1], (ProfileField{"3", ProfileVisibility::onlyMe}));
  // An index past the end reads as an empty private phone and ignores writes.
  EXPECT_EQ(phoneAt(phones, 5), (ProfileField{"", ProfileVisibility::onlyMe}));
  setPhoneAt(phones, 5, {"9", ProfileVisibility::everyone});
  removePhoneAt(phones, 5);
  EXPECT_EQ(phones.size(), 2u);
  setPhoneAt(phones, 1, {"4", ProfileVisibility::everyone});
  EXPECT_EQ(phoneAt(phones, 1).value, "4");

  EXPECT_TRUE(canAddPhone(9));
  EXPECT_FALSE(canAddPhone(10));
  EXPECT_FALSE(canAddPhone(12));
}

TEST(ProfileFormRulesTest, GalleryLimits) {
  struct Case {
    int limit, count, picker;
    bool canAdd;
  };
  constexpr std::array<Case, 5> cases = {{
      {10, 7, 3, true},
      {10, 0, 10, true},
      {10, 10, 1, false},
      {4, 9, 1, false},  // the service lowered its limit
      {25, 10, 15, true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + "/" + std::to_string(c.count));
    EXPECT_EQ(mediaPickerLimit(c.limit, c.count), c.picker);
    EXPECT_EQ(canAddMedia(c.count, c.limit, false, false), c.canAdd);
  }
  EXPECT_FALSE(canAddMedia(1, 10, true, false));
  EXPECT_FALSE(canAddMedia(1, 10, false, true));
}

}  // namespace
}  // namespace kandro::profile
