#include "testing/service/email_address.h"

#include <string>

#include <gtest/gtest.h>

namespace kandro::testing {
namespace {

TEST(EmailAddressTest, OnlyAnAddressThatCanBeMailedIsAccepted) {
  struct Case {
    std::string address;
    bool accepted;
  };
  const Case cases[] = {
      {"carol@example.org", true},
      {"carol.k+kandro@mail.example-1.co.uk", true},
      {"carol@", false},
      {"@example.org", false},
      {"carol", false},
      {"carol@localhost", true},
      {"carol@example.", false},
      {"carol@.example.org", false},
      {"carol@example..org", false},
      {"carol@-example.org", false},
      {"carol@example-.org", false},
      {"carol@exa_mple.org", false},
      {"carol@@example.org", false},
      {"carol@x@example.org", false},
      {"carol @example.org", false},
      {"carol@example.org\n", false},
      {"", false},
      {std::string(243, 'c') + "@example.org", false},
      {std::string(242, 'c') + "@example.org", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(looksLikeEmailAddress(c.address), c.accepted);
  }
}

}  // namespace
}  // namespace kandro::testing
