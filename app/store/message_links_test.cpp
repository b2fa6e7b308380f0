#include "app/store/message_links.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::store {
namespace {

struct Expected {
  std::string visible;
  std::string url;
};

TEST(MessageLinks, Detect) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Expected> links;
  };
  const std::array<Case, 11> cases{{
      {"empty", "", {}},
      {"no dot, at or colon", "just words here", {}},
      {"https address before a full stop",
       "See https://example.com/a?b=1.",
       {{"https://example.com/a?b=1", "https://example.com/a?b=1"}}},
      {"mail address",
       "write to ann@example.org today",
       {{"ann@example.org", "mailto:ann@example.org"}}},
      {"address without scheme",
       "go to www.example.com now",
       {{"www.example.com", "http://www.example.com"}}},
      {"bare domain with known ending",
       "example.com/x",
       {{"example.com/x", "http://example.com/x"}}},
      {"other scheme stays plain", "get ftp://example.com/file", {}},
      {"several addresses",
       "a http://a.io, b HTTPS://b.dev; c mailto:c@d.ee",
       {{"http://a.io", "http://a.io"},
        {"HTTPS://b.dev", "HTTPS://b.dev"},
        {"mailto:c@d.ee", "mailto:c@d.ee"}}},
      {"brackets around an address",
       "(see https://x.com/wiki/A_(b))",
       {{"https://x.com/wiki/A_(b)", "https://x.com/wiki/A_(b)"}}},
      {"time and file name are not links", "at 10:30 open notes.txt", {}},
      {"after non-ASCII text",
       "привет https://пример.рф/x ок",
       {{"https://пример.рф/x", "https://пример.рф/x"}}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttributedText out = MessageLinks::detect(c.text);
    EXPECT_EQ(out.text, c.text);
    ASSERT_EQ(out.links.size(), c.links.size());
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      EXPECT_EQ(out.text.substr(out.links[i].offset, out.links[i].length), c.links[i].visible);
      EXPECT_EQ(out.links[i].url, c.links[i].url);
    }
  }
}

TEST(MessageLinks, DetectorSkippedWithoutCandidatesAndCachedAfterwards) {
  const std::size_t before = MessageLinks::detectorRuns();
  (void)MessageLinks::detect("nothing to see");
  EXPECT_EQ(MessageLinks::detectorRuns(), before);
  const std::string text = "unique text https://cache.example.com for the cache";
  AttributedText first = MessageLinks::detect(text);
  AttributedText second = MessageLinks::detect(text);
  EXPECT_EQ(first, second);
  EXPECT_EQ(MessageLinks::detectorRuns(), before + 1);
}

}  // namespace
}  // namespace kandro::store
