// Invitation links: the strict parser over a table of texts, and built texts
// that parse back to the same value.
#include "app/groups/group_link.h"

#include <array>
#include <random>

#include <gtest/gtest.h>

namespace kandro::groups {
namespace {

const QString kHost = "kandro.test";
const std::string kKey(43, 'K');
const std::string kKeyText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123_-Z";

struct ParseCase {
  const char* name;
  QString text;
  std::optional<GroupLink> want;
};

GroupLink linkOf(std::string room, std::optional<std::string> invite = std::nullopt,
                 std::optional<std::string> key = std::nullopt) {
  return GroupLink{std::move(room), std::move(invite), std::move(key)};
}

TEST(GroupLinkTest, ParsesOnlyInvitationLinksOfTheService) {
  const QString k = QString::fromStdString(kKeyText);
  const QString room64 = "g-" + QString(62, 'r');
  const QString code128(128, 'c');
  const std::vector<ParseCase> cases{
      {"plain", "https://kandro.test/g/g-abc", linkOf("g-abc")},
      {"all parts", "https://kandro.test/g/g-abc?i=Inv_1#" + k, linkOf("g-abc", "Inv_1", kKeyText)},
      {"white space around", " \t\nhttps://kandro.test/g/g-abc?i=x\r\n ", linkOf("g-abc", "x")},
      {"capital scheme and host", "HTTPS://KANDRO.Test/g/g-abc", linkOf("g-abc")},
      {"port and user ignored", "https://u:p@kandro.test:8443/g/g-abc", linkOf("g-abc")},
      {"trailing slash", "https://kandro.test/g/g-abc/", linkOf("g-abc")},
      {"doubled slashes", "https://kandro.test//g//g-abc", linkOf("g-abc")},
      {"room of 64", "https://kandro.test/g/" + room64, linkOf(room64.toStdString())},
      {"escaped hyphen and letter", "https://kandro.test/g/g%2D%61bc?i=%41#" + k,
       linkOf("g-abc", "A", kKeyText)},
      {"empty code", "https://kandro.test/g/g-abc?i=", linkOf("g-abc")},
      {"code without =", "https://kandro.test/g/g-abc?i", linkOf("g-abc")},
      {"no i item", "https://kandro.test/g/g-abc?x=1", linkOf("g-abc")},
      {"first i counts", "https://kandro.test/g/g-abc?z=9&i=one&i=two", linkOf("g-abc", "one")},
      {"code of 128", "https://kandro.test/g/g-abc?i=" + code128,
       linkOf("g-abc", code128.toStdString())},
      {"bare #", "https://kandro.test/g/g-abc#", linkOf("g-abc")},
      {"http", "http://kandro.test/g/g-abc", std::nullopt},
      {"other host", "https://other.test/g/g-abc", std::nullopt},
      {"subdomain", "https://www.kandro.test/g/g-abc", std::nullopt},
      {"not a url", "g-abc", std::nullopt},
      {"empty", "", std::nullopt},
      {"third piece", "https://kandro.test/g/g-abc/more", std::nullopt},
      {"capital G", "https://kandro.test/G/g-abc", std::nullopt},
      {"no room", "https://kandro.test/g/", std::nullopt},
      {"room without g-", "https://kandro.test/g/abc", std::nullopt},
      {"room G-", "https://kandro.test/g/G-abc", std::nullopt},
      {"room of 65", "https://kandro.test/g/" + room64 + "r", std::nullopt},
      {"room with dot", "https://kandro.test/g/g-a.b", std::nullopt},
      {"room with plus", "https://kandro.test/g/g-a+b", std::nullopt},
      {"room non-ASCII", "https://kandro.test/g/g-%C3%A9", std::nullopt},
      {"code of 129", "https://kandro.test/g/g-abc?i=" + code128 + "c", std::nullopt},
      {"code with dot", "https://kandro.test/g/g-abc?i=a.b", std::nullopt},
      {"key of 42", "https://kandro.test/g/g-abc#" + k.left(42), std::nullopt},
      {"key of 44", "https://kandro.test/g/g-abc#" + k + "x", std::nullopt},
      {"key with +", "https://kandro.test/g/g-abc#" + k.left(42) + "+", std::nullopt},
      {"key with /", "https://kandro.test/g/g-abc#" + k.left(42) + "/", std::nullopt},
      {"key with =", "https://kandro.test/g/g-abc#" + k.left(42) + "=", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GroupLink::parse(c.text, kHost), c.want) << c.text.toStdString();
  }
}

TEST(GroupLinkTest, BuildingLeavesOutEmptyPartsAndRoundTrips) {
  EXPECT_EQ(linkOf("g-1", "", "").urlString(kHost), "https://kandro.test/g/g-1");
  EXPECT_EQ(linkOf("g-1", "", "").urlString(kHost), linkOf("g-1").urlString(kHost));
  EXPECT_EQ(linkOf("g-1", "c", kKey).urlString(kHost),
            QString::fromStdString("https://kandro.test/g/g-1?i=c#" + kKey));
  EXPECT_NE(linkOf("g-1", "a"), linkOf("g-1", "b"));
  EXPECT_NE(linkOf("g-1", "a"), linkOf("g-1"));

  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  std::mt19937 random(69);
  auto text = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[random() % alphabet.size()];
    return out;
  };
  for (int i = 0; i < 500; ++i) {
    GroupLink link;
    link.room = "g-" + text(random() % 63);
    if (random() % 2) link.invite = text(1 + random() % 128);
    if (random() % 2) link.key = text(43);
    SCOPED_TRACE(link.urlString(kHost).toStdString());
    EXPECT_EQ(GroupLink::parse(link.urlString(kHost), kHost), link);
  }
}

}  // namespace
}  // namespace kandro::groups
