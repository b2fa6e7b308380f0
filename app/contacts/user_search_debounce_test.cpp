// When the contact screens' user search goes out: counted in user-perceived
// characters, not in code points or UTF-16 units.
#include "app/contacts/user_search_debounce.h"

#include <gtest/gtest.h>

namespace kandro::contacts {
namespace {

TEST(UserSearchDebounce, WaitsForFourUserPerceivedCharacters) {
  struct Case {
    const char* name;
    const char* query;
    bool scheduled;
  };
  const Case cases[] = {
      {"four letters", "alic", true},
      {"three letters drop the pending query", "ali", false},
      {"three characters in four code points", "ale\u0301", false},
      {"four characters, one with a combining mark", "alie\u0301", true},
      {"a family emoji is one character", "ab\U0001F468\u200D\U0001F469\u200D\U0001F467", false},
      {"four emoji", "\U0001F600\U0001F600\U0001F600\U0001F600", true},
      {"empty", "", false},
  };
  UserSearchDebounce search;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    search.schedule(QString::fromUtf8(c.query));
    EXPECT_EQ(search.pending(), c.scheduled);
  }
  search.schedule("alice");
  search.cancel();
  EXPECT_FALSE(search.pending());
}

}  // namespace
}  // namespace kandro::contacts
