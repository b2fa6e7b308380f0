// The post composer's counter and what its draft allows.
#include "app/chat/polls/post_composer_limits.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat {
namespace {

TEST(PostComposerLimits, CounterCountsUtf8BytesAsTyped) {
  struct Case {
    const char* name;
    QString text;
    PostCounter counter;
    bool preview;
  };
  const QString a = QStringLiteral("a");
  const std::array<Case, 6> cases{{
      {"15,000 bytes show no counter", a.repeated(15000), {false, 1000, false}, true},
      {"15,001 bytes", a.repeated(15001), {true, 999, false}, true},
      {"16,000 bytes", a.repeated(16000), {true, 0, false}, true},
      {"16,001 bytes", a.repeated(16001), {true, -1, true}, false},
      {"5,334 three-byte characters are 16,002 bytes",
       QString::fromUtf8("\u20ac").repeated(5334),
       {true, -2, true},
       false},
      {"white space is counted before trimming",
       QString(" ").repeated(16001) + "x",
       {true, -2, true},
       false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(postCounter(c.text), c.counter);
    EXPECT_EQ(canPreview(c.text, 0, false), c.preview);
  }
}

TEST(PostComposerLimits, PreviewNeedsSomethingToPublish) {
  EXPECT_FALSE(canPreview("", 0, false));
  EXPECT_FALSE(canPreview(" \n\t ", 0, false)) << "blank text alone";
  EXPECT_TRUE(canPreview(" \n ", 0, true)) << "a poll";
  EXPECT_TRUE(canPreview("", 1, false)) << "a file";
  EXPECT_TRUE(canPreview(" hi ", 0, false));
}

TEST(PostComposerLimits, MediaAndPollsFollowTheKindOfDraft) {
  struct Case {
    const char* name;
    int files;
    bool isPost;
    bool hasPoll;
    bool pollsAllowed;
    bool media;
    bool poll;
  };
  const std::array<Case, 7> cases{{
      {"a post takes both", 3, true, true, true, true, true},
      {"nine drafts still take one more", 9, true, false, true, true, true},
      {"ten drafts take no more", 10, true, false, true, false, true},
      {"a message with a poll takes no media", 0, false, true, true, false, true},
      {"a message with a file offers no poll", 1, false, false, true, true, false},
      {"an empty message offers both", 0, false, false, true, true, true},
      {"polls not allowed", 0, true, false, false, true, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canAddMedia(c.files, c.isPost, c.hasPoll), c.media);
    EXPECT_EQ(offersPoll(c.pollsAllowed, c.isPost, c.files), c.poll);
  }
}

}  // namespace
}  // namespace kandro::chat
