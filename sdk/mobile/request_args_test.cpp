// The decoders of the profile and contacts exports' JSON arguments: what
// they accept, what an absent document means, and what they refuse.
#include "sdk/mobile/request_args.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kandro::mobile {
namespace {

TEST(RequestArgs, RevisionMaps) {
  auto ok = decodeRevs(R"({"bob":3,"carol":0})");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (std::map<std::string, uint64_t>{{"bob", 3}, {"carol", 0}}));
  auto absent = decodeRevs("");
  ASSERT_TRUE(absent.ok());
  EXPECT_TRUE(absent->empty());
  for (const char* bad : {"[]", R"({"bob":-1})", R"({"bob":"3"})", R"({"bob":1.5})", "{"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodeRevs(bad).ok());
  }
}

TEST(RequestArgs, StringListsContactsAndCursors) {
  struct Case {
    const char* name;
    const char* json;
    bool strings, contacts, cursor;  // whether each decoder accepts it
  };
  const std::array cases{
      Case{"absent", "", true, true, true},
      Case{"empty array", "[]", true, true, false},
      Case{"string array", R"(["a","b"])", true, false, false},
      Case{"contact records", R"([{"kandro_id":"bob","updated_at":5,"extra":true}])", false, true,
           false},
      Case{"contact with a wrong type", R"([{"kandro_id":7}])", false, false, false},
      Case{"cursor", R"({"seq":4,"stream_created":-2})", false, false, true},
      Case{"cursor with a negative seq", R"({"seq":-4})", false, false, false},
      Case{"not JSON", "[nope", false, false, false},
      Case{"null element", "[null]", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeStrings(c.json).ok(), c.strings);
    EXPECT_EQ(decodeContacts(c.json).ok(), c.contacts);
    EXPECT_EQ(decodeCursor(c.json).ok(), c.cursor);
  }
  auto contacts = decodeContacts(R"([{"kandro_id":"bob","updated_at":5,"extra":true}])");
  ASSERT_TRUE(contacts.ok());
  ASSERT_EQ(contacts->size(), 1u);
  EXPECT_EQ((*contacts)[0].KandroID, "bob");
  EXPECT_EQ((*contacts)[0].UpdatedAt, 5);
  auto cursor = decodeCursor(R"({"seq":4,"stream_created":-2})");
  ASSERT_TRUE(cursor.ok() && cursor->has_value());
  EXPECT_EQ(**cursor, (frame::SyncCursor{4, -2}));
  EXPECT_FALSE(decodeCursor("")->has_value());
}

TEST(RequestArgs, ProfileDataMustBeGiven) {
  auto absent = decodeProfileData("");
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().message(), "unexpected end of JSON input");
  EXPECT_FALSE(decodeProfileData("[]").ok());
  EXPECT_FALSE(decodeProfileData(R"({"fields":{"a":{"value":1}}})").ok());
  auto p = decodeProfileData(R"({"fields":{"a":{"value":"x","public":true}},"deleted":false})");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->Fields.at("a").Value, "x");
}

}  // namespace
}  // namespace kandro::mobile
