#include "app/people/contacts/contact_records.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

namespace kandro::contacts {
namespace {

using nlohmann::json;

std::shared_ptr<store::Contact> contact(std::string id) {
  return store::Contact::make(store::Uuid::random(), std::move(id), std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                              std::nullopt, std::nullopt, store::dateFromSeconds(1700000000.9876));
}

json encoded(const store::Contact& c) { return json::parse(*encodeRecords({recordOf(c)}))[0]; }

TEST(ContactRecordWrite, WritesOnlyWhatIsSet) {
  auto bare = contact("ann");
  bare->setGivenName("");
  EXPECT_EQ(encoded(*bare), json::parse(R"({"kandro_id":"ann","updated_at":1700000000987})"));

  auto full = contact("bob");
  full->setGivenName("Bob");
  full->setFamilyName(" ");
  full->setMiddleName("M");
  full->setOrganizationName("Acme");
  full->setJobTitle("Boss");
  full->setPhoneNumbers({"1", "2"});
  full->setEmailAddresses({"b@x"});
  full->setNotes("n");
  full->setSyncUpdatedAt(-5);
  EXPECT_EQ(encoded(*full), json::parse(R"({"kandro_id":"bob","given_name":"Bob",
    "family_name":" ","middle_name":"M","organization":"Acme","job_title":"Boss",
    "phones":["1","2"],"emails":["b@x"],"notes":"n","updated_at":-5})"));
}

TEST(ContactRecordWrite, TextThatIsNotUtf8CannotBeEncoded) {
  auto c = contact("ann");
  c->setGivenName(std::string("\xff", 1));
  EXPECT_FALSE(encodeRecords({recordOf(*c)}));
}

TEST(ContactsEventDecode, Cases) {
  struct Case {
    const char* name;
    const char* text;
    bool decodes;
    std::size_t records = 0;
  };
  const Case cases[] = {
      {"only op", R"({"op":"changes"})", true},
      {"no op", R"({"contacts":[]})", false},
      {"not json", "{op", false},
      {"not an object", "[]", false},
      {"unknown keys ignored",
       R"({"op":"x","zz":1,"contacts":[{"kandro_id":"a","updated_at":1,"rev":4}]})", true, 1},
      {"null optional keys", R"({"op":"changes","req_id":null,"cursor":null,"more":null})", true},
      {"record without updated_at skipped",
       R"({"op":"changes","contacts":[{"kandro_id":"a"},{"kandro_id":"b","updated_at":2}]})", true,
       1},
      {"record with a wrong type skipped",
       R"({"op":"changes","contacts":[{"kandro_id":"a","updated_at":1,"phones":[1]},{"kandro_id":"b","updated_at":2}]})",
       true, 1},
      {"contacts not a list", R"({"op":"changes","contacts":{}})", false},
      {"negative seq", R"({"op":"changes","cursor":{"seq":-1,"stream_created":1}})", false},
      {"more of a wrong type", R"({"op":"changes","more":1})", false},
      {"privacy without its flag", R"({"op":"privacy","privacy":{}})", false},
      {"rejection without index", R"({"op":"result","rejected":[{"error":"x"}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = decodeContactsEvent(c.text);
    ASSERT_EQ(e.has_value(), c.decodes);
    if (e) {
      EXPECT_EQ(e->contacts.size(), c.records);
    }
  }
}

TEST(ContactsEventDecode, AbsentValuesAndTheCursorText) {
  auto bare = decodeContactsEvent(R"({"op":"changes"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->reqId, "");
  EXPECT_FALSE(bare->more);
  EXPECT_FALSE(bare->cursor);
  EXPECT_TRUE(bare->rejected.empty());

  auto e = decodeContactsEvent(
      R"({"op":"changes","req_id":"c1","more":true,"cursor":{"seq":18446744073709551615,"stream_created":-3,"x":1},
          "contacts":[{"kandro_id":"a","updated_at":5,"deleted":true,"blocked":false}]})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->reqId, "c1");
  EXPECT_TRUE(e->more);
  EXPECT_EQ(json::parse(cursorText(*e->cursor)),
            json::parse(R"({"seq":18446744073709551615,"stream_created":-3})"));
  ASSERT_EQ(e->contacts.size(), 1u);
  EXPECT_EQ(e->contacts[0].deleted, true);
  EXPECT_EQ(e->contacts[0].blocked, false);
}

TEST(PendingDeleteTable, ReadsWhatIsAnInteger) {
  QTemporaryDir dir;
  QSettings s(dir.filePath("s.ini"), QSettings::IniFormat);
  EXPECT_TRUE(readPendingDeletes(s, "me").empty());

  writePendingDeletes(s, "me", {{"a", 1}, {"b", -7'000'000'000'000}});
  s.sync();
  QSettings again(dir.filePath("s.ini"), QSettings::IniFormat);
  EXPECT_EQ(readPendingDeletes(again, "me"), (PendingDeletes{{"a", 1}, {"b", -7'000'000'000'000}}));
  EXPECT_TRUE(readPendingDeletes(again, "other").empty());

  // One value that is no integer costs only that entry.
  again.setValue(pendingDeletesKey("me"), QVariantMap{{"a", 4}, {"b", "soon"}, {"c", 2.5}});
  EXPECT_EQ(readPendingDeletes(again, "me"), (PendingDeletes{{"a", 4}}));

  again.setValue(pendingDeletesKey("me"), QStringList{"a"});
  EXPECT_TRUE(readPendingDeletes(again, "me").empty());
}

}  // namespace
}  // namespace kandro::contacts
