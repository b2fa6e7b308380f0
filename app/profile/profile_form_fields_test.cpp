#include "app/profile/profile_form_fields.h"

#include "app/profile/profile_view_model_fixture.h"

namespace kandro::profile {
namespace {

class ProfileFormFieldsTest : public testing_support::ProfileViewModelFixture {};

TEST_F(ProfileFormFieldsTest, FormEditsAreCleanedAndPhonesFollowTheirIndex) {
  auto alice = attached("alice");
  auto vm = screen(*alice, true);
  vm->fields()->setFieldValue("givenName", QString::fromUtf8("An\u200Bn\u0007"));
  EXPECT_EQ(vm->fields()->fieldValue("givenName"), "Ann");
  vm->fields()->addPhone();
  EXPECT_EQ(vm->fields()->phoneVisibility(0), 2);
  vm->fields()->setPhoneValue(0, "+1 (555) abc 12");
  EXPECT_EQ(vm->fields()->phoneValue(0), "+1 (555)  12");
  vm->fields()->addPhone();
  vm->fields()->setPhoneValue(1, "2");
  vm->fields()->setPhoneVisibility(1, 1);
  vm->fields()->removePhone(0);
  ASSERT_EQ(vm->fields()->phoneCount(), 1);
  EXPECT_EQ(vm->fields()->phoneValue(0), "2");
  EXPECT_EQ(vm->fields()->phoneVisibility(0), 1);
  for (int i = 1; i < 10; ++i) vm->fields()->addPhone();
  EXPECT_FALSE(vm->fields()->canAddPhone());
  vm->fields()->setFieldVisibility("notes", 0);
  EXPECT_EQ(vm->fields()->fieldVisibility("notes"), 0);
  EXPECT_EQ(vm->fields()->email(), QString::fromUtf8("\u2014"));
}

}  // namespace
}  // namespace kandro::profile
