// The sheet's text fields on their own.
#include "app/contacts/contact_fields.h"

#include <gtest/gtest.h>

namespace kandro::contacts {
namespace {

TEST(ContactFieldsRules, ListsAreCleanedAtSave) {
  EXPECT_EQ(ContactFields::cleaned({" 1 ", "", "\t", "2\t", " a\nb "}),
            (QStringList{"1", "2", "a\nb"}));
}

}  // namespace
}  // namespace kandro::contacts
