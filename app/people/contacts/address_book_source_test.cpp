#include "app/people/contacts/address_book_source.h"

#include <gtest/gtest.h>

namespace kandro::contacts {
namespace {

const QString kFixture = QStringLiteral(CONTACTS_TESTDATA "/people.vcf");

TEST(AddressBookSource, ReadsTheFixtureInPickerOrder) {
  AddressBookRead read = readAddressBook(kFixture);
  // The Latin-1 card (the fourth) is left out and named.
  ASSERT_TRUE(read.error);
  EXPECT_EQ(*read.error, "card 4 is not UTF-8 text");
  sortPeople(read.people);

  struct Row {
    const char* given;
    const char* family;
    const char* initials;
    const char* identifier;
  };
  const Row expected[] = {
      {"", "", "?", "3"},                                          // no key sorts first
      {"Ann", "Arbor", "AA", "2"},                                 // "AnnArbor" < "AnnaSmith"
      {"Anna", "Smith", "AS", "1"}, {"Anna", "Smith", "AS", "6"},  // equal keys keep file order
      {"bea", "Zed", "bZ", "5"},                                   // lower case after every capital
      {"Émile", "Ng", "ÉN", "7"},                                  // beyond ASCII last
  };
  ASSERT_EQ(read.people.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const AddressBookPerson& p = read.people[i];
    EXPECT_EQ(p.givenName, QString::fromUtf8(expected[i].given));
    EXPECT_EQ(p.familyName, QString::fromUtf8(expected[i].family));
    EXPECT_EQ(pickerInitials(p), QString::fromUtf8(expected[i].initials));
    EXPECT_EQ(p.identifier, expected[i].identifier);
  }

  const AddressBookPerson& ann = read.people[1];
  EXPECT_EQ(ann.middleName, "Marie");
  EXPECT_EQ(ann.jobTitle, "Head of Research");
  EXPECT_EQ(ann.organizationName, "Arbor, Ltd");
  EXPECT_EQ(ann.phoneNumbers, QStringList{"+1-555-0100"});
  EXPECT_EQ(ann.emailAddresses, QStringList{"ann@example.com"});

  const AddressBookPerson& anna = read.people[2];
  EXPECT_EQ(anna.phoneNumbers, (QStringList{"+44 20 7946 0001", "+44 20 7946 0002"}));
  EXPECT_EQ(read.people[0].organizationName, "Widget Works");
}

TEST(AddressBookSource, EmptyAndUnreadable) {
  AddressBookRead empty = parseVCards({});
  EXPECT_TRUE(empty.people.empty());
  EXPECT_FALSE(empty.error);

  AddressBookRead missing = readAddressBook(QStringLiteral(CONTACTS_TESTDATA "/none.vcf"));
  EXPECT_TRUE(missing.people.empty());
  EXPECT_TRUE(missing.error);

  // A card that never ends gives nobody.
  EXPECT_TRUE(parseVCards("BEGIN:VCARD\r\nN:A;B;;;\r\n").people.empty());
}

}  // namespace
}  // namespace kandro::contacts
