#include "app/text/pending_link.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::text {
namespace {

TEST(PendingLink, ReadsTheFirstItemsOfTheQuery) {
  struct Case {
    const char* name;
    const char* url;
    std::optional<PendingLink> expected;
  };
  const std::array cases = {
      Case{"u then t", "kandro-link://open?u=https%3A%2F%2Fa.example&t=A",
           PendingLink{"https://a.example", "A"}},
      Case{"t before u reads the same", "kandro-link://open?t=A&u=https%3A%2F%2Fa.example",
           PendingLink{"https://a.example", "A"}},
      Case{"a second u is ignored", "kandro-link://open?u=first&x=1&u=second&t=s",
           PendingLink{"first", "s"}},
      Case{"no t gives empty text", "kandro-link://open?u=x", PendingLink{"x", ""}},
      Case{"plus stays a plus", "kandro-link://open?u=a+b&t=%2B", PendingLink{"a+b", "+"}},
      Case{"no u", "kandro-link://open?t=x", std::nullopt},
      Case{"u without a value", "kandro-link://open?u&t=x", std::nullopt},
      Case{"no query", "kandro-link://open", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PendingLink::fromInternalUrl(c.url), c.expected);
  }
  EXPECT_NE((PendingLink{"a", "bc"}.id()), (PendingLink{"ab", "c"}.id()));
}

TEST(LinkConfirmSheet, WarnsOnlyWhenTheTextNamesAnotherHost) {
  struct Case {
    const char* name;
    QString shown;
    QString address;
    std::optional<QString> expected;
  };
  const std::array cases = {
      Case{"text is the address", "https://bank.example/x", "https://bank.example/x", std::nullopt},
      Case{"host in other case", "BANK.example", "https://bank.example/login", std::nullopt},
      Case{"bare host that differs", " Bank.Example ", "https://evil.example/", "bank.example"},
      Case{"with a scheme", "http://bank.example/x", "https://evil.example/", "bank.example"},
      Case{"a phrase with a space", "my bank.example", "https://evil.example/", std::nullopt},
      Case{"a word without a dot", "bank", "https://evil.example/", std::nullopt},
      Case{"address without a host", "bank.example", "not a url", std::nullopt},
      Case{"invisible characters are ignored", QString::fromUtf8("bank\u200B.example"),
           QString::fromUtf8("https://bank.\u200Bexample/"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinkConfirmSheet::claimedHost(c.shown, c.address), c.expected);
  }
}

TEST(LinkConfirmSheet, OpensOnlyCleanWebAddresses) {
  const QString rlo = QString(QChar(0x202E));
  EXPECT_EQ(LinkConfirmSheet::cleanAddress({"https://a.exa" + rlo + "mple/", ""}),
            "https://a.example/");
  EXPECT_EQ(LinkConfirmSheet::openableAddress({"https://a.exa" + rlo + "mple/", ""}),
            "https://a.example/");
  EXPECT_FALSE(LinkConfirmSheet::openableAddress({"file:///etc/passwd", ""}));
  EXPECT_FALSE(LinkConfirmSheet::openableAddress({"https://exa mple.com", ""}));
  EXPECT_FALSE(LinkConfirmSheet::openableAddress({"javascript:alert(1)", ""}));
}

}  // namespace
}  // namespace kandro::text
