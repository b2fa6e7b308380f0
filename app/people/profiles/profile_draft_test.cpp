#include "app/people/profiles/profile_draft.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "app/people/profiles/profile_sanitizer.h"
#include "app/people/profiles/profile_text.h"

namespace kandro::profile {
namespace {

using V = ProfileVisibility;

TEST(ProfileDraftTest, NewDraftAndVisibilityRawValues) {
  const ProfileDraft d;
  for (const ProfileField* f :
       {&d.givenName, &d.familyName, &d.middleName, &d.organization, &d.jobTitle}) {
    EXPECT_EQ(f->value, "");
    EXPECT_EQ(f->visibility, V::everyone);
  }
  EXPECT_EQ(d.notes.visibility, V::onlyMe);
  EXPECT_EQ(d.avatarVisibility, V::everyone);
  EXPECT_FALSE(d.fullName());

  EXPECT_EQ(visibilityFromRaw("everyone"), V::everyone);
  EXPECT_EQ(visibilityFromRaw("contacts"), V::contacts);
  EXPECT_EQ(visibilityFromRaw("only_me"), V::onlyMe);
  for (const char* other : {"ONLY_ME", "onlyMe", "", "Everyone"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(visibilityFromRaw(other));
  }
  EXPECT_EQ(title(V::everyone), "Everyone");
  EXPECT_EQ(title(V::contacts), "My Contacts");
  EXPECT_EQ(title(V::onlyMe), "Only Me");
  // Menu indices: out-of-range ones fall back to everyone.
  EXPECT_EQ(visibilityFromIndex(1), V::contacts);
  EXPECT_EQ(visibilityFromIndex(2), V::onlyMe);
  for (int other : {0, -1, 3}) EXPECT_EQ(visibilityFromIndex(other), V::everyone);
}

TEST(ProfileDraftTest, FullNameTable) {
  struct Case {
    const char* name;
    const char* given;
    const char* family;
    const char* middle;
    std::optional<std::string> expected;
  };
  const std::array cases{
      Case{"given only", "Ann", "", "", "Ann"},
      Case{"family only", "", "Lee", "", "Lee"},
      Case{"both", "Ann", "Lee", "", "Ann Lee"},
      Case{"space is not empty", " ", "Lee", "", "  Lee"},
      Case{"middle never counts", "", "", "Marie", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDraft d;
    d.givenName.value = c.given;
    d.familyName.value = c.family;
    d.middleName.value = c.middle;
    EXPECT_EQ(d.fullName(), c.expected);
  }
}

TEST(ProfileDraftTest, EqualityIsCanonicalAndOrdered) {
  ProfileDraft a, b;
  a.givenName.value = "Ren\u00e9";
  b.givenName.value = "Rene\u0301";
  EXPECT_EQ(a, b);

  a.phones = {{"111", V::everyone}, {"222", V::contacts}};
  b.phones = {{"222", V::contacts}, {"111", V::everyone}};
  EXPECT_NE(a, b);  // same numbers, other order
  b.phones = {{"111", V::everyone}, {"222", V::onlyMe}};
  EXPECT_NE(a, b);  // one visibility differs
  b.phones = a.phones;
  EXPECT_EQ(a, b);

  b.avatar = QByteArray();
  EXPECT_NE(a, b);  // no picture differs from an empty one
  a.avatar = QByteArray();
  EXPECT_EQ(a, b);
  a.media = {{"m1", "photo", 10, std::nullopt, std::nullopt}};
  b.media = {{"m1", "photo", 10, 0, std::nullopt}};
  EXPECT_NE(a, b);
}

TEST(ProfileTextTest, PhoneFilterTable) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::array cases{
      Case{"allowed characters unchanged", "+1 (555) 010-99.", "+1 (555) 010-99."},
      Case{"letters close up", "12ab34", "1234"},
      Case{"tab removed", "12\t34", "1234"},
      Case{"other scripts' digits removed", "1\u0663\uff12", "1"},
      Case{"digit with a combining mark removed", "12\u03013", "13"},
      Case{"cut to 32", std::string(40, '7'), std::string(32, '7')},
      Case{"word, colon and slash", "Tel: 12/34", " 1234"},
      Case{"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanPhone(c.in), c.out);
    EXPECT_EQ(filteredPhoneInput(c.in), c.out);
  }
}

TEST(ProfileSanitizerTest, TextFieldsTable) {
  const std::string s64(64, 'a');
  struct Case {
    const char* name;
    ProfileField ProfileDraft::*member;
    std::string in;
    std::string out;
  };
  const std::array cases{
      Case{"trailing newline and tab go, spaces stay", &ProfileDraft::givenName, " Ann \n\t",
           " Ann "},
      Case{"format characters go", &ProfileDraft::familyName, "a\u200Db\u200Fc\u00ADd\uFEFFe",
           "abcde"},
      Case{"joined emoji fall apart", &ProfileDraft::middleName, "\U0001F468\u200D\U0001F469",
           "\U0001F468\U0001F469"},
      Case{"65 scalars cut to 64", &ProfileDraft::givenName, s64 + "b", s64},
      Case{"64 scalars and a control stay whole", &ProfileDraft::givenName, s64 + "\x07", s64},
      Case{"cut counts scalars, not bytes", &ProfileDraft::givenName,
           std::string(63, 'a') + "\u00e9\u00e9", std::string(63, 'a') + "\u00e9"},
      Case{"organisation cut to 100", &ProfileDraft::organization, std::string(150, 'o'),
           std::string(100, 'o')},
      Case{"job title cut to 100", &ProfileDraft::jobTitle, std::string(101, 'j'),
           std::string(100, 'j')},
      Case{"notes keep one line feed per CRLF", &ProfileDraft::notes, "a\r\nb\r\n\tc\u2028d",
           "a\nb\ncd"},
      Case{"notes cut to 2000", &ProfileDraft::notes, std::string(2500, 'n'),
           std::string(2000, 'n')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDraft d;
    (d.*c.member).value = c.in;
    (d.*c.member).visibility = V::contacts;
    const ProfileDraft out = sanitize(d);
    EXPECT_EQ((out.*c.member).value, c.out);
    EXPECT_EQ((out.*c.member).visibility, V::contacts);
    EXPECT_EQ(sanitize(out), out);
  }
}

TEST(ProfileSanitizerTest, PhonesAndUntouchedMembers) {
  ProfileDraft d;
  for (int i = 0; i < 12; ++i) {
    d.phones.push_back(
        {"+49 (30) 1234-" + std::to_string(i) + "x", i % 2 == 0 ? V::everyone : V::onlyMe});
  }
  d.phones[1].value = "abc";
  d.avatar = QByteArray("\x01\x02", 2);
  d.avatarColor = "#0A84FF\n";
  d.avatarEmoji = "\u200D";
  d.email = "a\tb@example.org";
  d.isDeleted = true;
  d.media = {{"m1", "photo", std::nullopt, std::nullopt, std::nullopt}};

  const ProfileDraft out = sanitize(d);
  ASSERT_EQ(out.phones.size(), 10u);
  EXPECT_EQ(out.phones[0].value, "+49 (30) 1234-0");
  EXPECT_EQ(out.phones[1].value, "");  // kept, emptied
  EXPECT_EQ(out.phones[9].value, "+49 (30) 1234-9");
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out.phones[i].visibility, d.phones[i].visibility);
  EXPECT_EQ(out.avatar, d.avatar);
  EXPECT_EQ(out.avatarColor, d.avatarColor);
  EXPECT_EQ(out.avatarEmoji, d.avatarEmoji);
  EXPECT_EQ(out.email, d.email);
  EXPECT_TRUE(out.isDeleted);
  EXPECT_EQ(out.media, d.media);
  EXPECT_EQ(sanitize(out), out);
}

}  // namespace
}  // namespace kandro::profile
