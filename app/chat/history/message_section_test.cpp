// Paging and scrolling of the message section over a chat of numbered rows.
#include "app/chat/history/message_section.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

namespace kandro::chat {
namespace {

using std::chrono::milliseconds;
using Scroll = MessageSection::Scroll;
using OlderPage = MessageSection::OlderPage;

store::UIChatMessage textRow(int n, const std::string& sender) {
  store::UIChatMessage r;
  r.id = store::Uuid::random();
  r.date = store::dateFromSeconds(n);
  r.kind = store::UIChatMessage::Text{sender, "m" + std::to_string(n)};
  return r;
}

// A chat whose stored rows are `chat`, oldest first.
class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 250; ++i) chat.push_back(textRow(i, "bob"));
  }

  MessageSection::Hooks hooks() {
    MessageSection::Hooks h;
    h.build = [this](std::int64_t limit) {
      ++builds;
      const auto n = std::min<std::int64_t>(limit, static_cast<std::int64_t>(chat.size()));
      return std::vector<store::UIChatMessage>(chat.end() - n, chat.end());
    };
    h.storedCount = [this](std::int64_t limit) {
      return std::min<std::int64_t>(limit, static_cast<std::int64_t>(chat.size()));
    };
    h.serviceHistoryOpen = [this] { return roomHistoryOpen; };
    return h;
  }

  MessageSection::TimePoint at(int ms) const { return start + milliseconds(ms); }

  std::vector<store::UIChatMessage> chat;
  bool roomHistoryOpen = false;
  int builds = 0;
  MessageSection::TimePoint start{};
};

// An older page built on its own joins the window without building the
// shown rows again; when it cannot be built so, the window is built whole.
// Either way the rows, the anchor and the scroll are those of a whole build.
TEST_F(SectionTest, OlderPageIsBuiltOnItsOwnWhenItCanBe) {
  for (const bool canBuildOlder : {true, false}) {
    SCOPED_TRACE(canBuildOlder);
    builds = 0;
    int olderBuilds = 0;
    MessageSection::Hooks h = hooks();
    h.buildOlder = [&](const store::UIChatMessage& oldest,
                       std::int64_t limit) -> std::optional<std::vector<store::UIChatMessage>> {
      ++olderBuilds;
      if (!canBuildOlder) return std::nullopt;
      const auto it =
          std::find_if(chat.begin(), chat.end(), [&](const auto& r) { return r.id == oldest.id; });
      const auto n = std::min<std::int64_t>(limit, it - chat.begin());
      return std::vector<store::UIChatMessage>(it - n, it);
    };
    MessageSection s(std::move(h), "alice");
    s.open(at(0));
    s.reloadRows(false);
    ASSERT_EQ(builds, 1);
    for (int page = 1; page <= 2; ++page) {
      ASSERT_EQ(s.loadOlder(at(800 + 600 * page)), OlderPage::local);
      const auto result = s.addOlderPage(false);
      EXPECT_EQ(result.scroll, Scroll::toAnchor);
      EXPECT_EQ(result.anchor, chat[static_cast<std::size_t>(250 - 100 * page)].id);
    }
    EXPECT_EQ(olderBuilds, 2);
    EXPECT_EQ(builds, canBuildOlder ? 1 : 3);
    ASSERT_EQ(s.rows().size(), 250u);
    for (std::size_t i = 0; i < chat.size(); ++i) EXPECT_EQ(s.rows()[i].id, chat[i].id);
    EXPECT_FALSE(s.olderAnchor());
  }
}

TEST_F(SectionTest, OpensOnNewestHundredAndPagesOlderWithTheAnchor) {
  MessageSection s(hooks(), "alice");
  s.open(at(0));
  auto first = s.reloadRows(false);
  EXPECT_EQ(first.scroll, Scroll::toEndInstant);
  ASSERT_EQ(s.rows().size(), 100u);
  EXPECT_EQ(s.rows().front().id, chat[150].id);
  EXPECT_EQ(s.rows().back().id, chat[249].id);

  // Not armed yet.
  EXPECT_EQ(s.loadOlder(at(700)), OlderPage::none);
  EXPECT_EQ(s.loadOlder(at(800)), OlderPage::local);
  auto page = s.reloadRows(false);
  EXPECT_EQ(page.scroll, Scroll::toAnchor);
  EXPECT_EQ(page.anchor, chat[150].id);
  EXPECT_EQ(s.rows().size(), 200u);
  EXPECT_FALSE(s.olderAnchor());

  // A second sentinel appearance within 0.5 s adds nothing.
  EXPECT_EQ(s.loadOlder(at(1299)), OlderPage::none);
  EXPECT_EQ(s.loadOlder(at(1300)), OlderPage::local);
  page = s.reloadRows(false);
  EXPECT_EQ(page.anchor, chat[50].id);
  EXPECT_EQ(s.rows().size(), 250u);
  EXPECT_EQ(s.shownRows(), 300);

  // Everything is shown: a direct chat has no service history.
  EXPECT_EQ(s.loadOlder(at(5000)), OlderPage::none);
  EXPECT_EQ(s.shownRows(), 300);
}

TEST_F(SectionTest, RoomAsksTheServiceOnceAllStoredRowsShow) {
  chat.resize(80);
  roomHistoryOpen = true;
  MessageSection s(hooks(), "alice");
  s.open(at(0));
  s.reloadRows(false);
  EXPECT_EQ(s.loadOlder(at(1000)), OlderPage::service);
  EXPECT_EQ(s.shownRows(), 150);
  EXPECT_TRUE(s.loadingOlder());
  EXPECT_EQ(s.loadOlder(at(3000)), OlderPage::none);  // one page in flight

  // Rows that arrive while the page is loading keep the anchor.
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::toAnchor);
  EXPECT_TRUE(s.olderAnchor());
  s.servicePageFinished();
  s.releaseAnchorIfIdle();
  EXPECT_FALSE(s.olderAnchor());

  roomHistoryOpen = false;  // history complete, or the user left
  EXPECT_EQ(s.loadOlder(at(9000)), OlderPage::none);
}

TEST_F(SectionTest, IncomingMessageScrollsOnlyAtTheEnd) {
  MessageSection s(hooks(), "alice");
  s.open(at(0));
  s.reloadRows(false);

  chat.push_back(textRow(300, "bob"));
  EXPECT_EQ(s.reloadRows(true).scroll, Scroll::toEndAnimated);
  chat.push_back(textRow(301, "bob"));
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::none);
  // The user's own message follows to the end from anywhere.
  chat.push_back(textRow(302, "me"));
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::toEndAnimated);
  chat.push_back(textRow(303, "alice"));
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::toEndAnimated);
  // Nothing new at the end: stay unless the end is in sight.
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::none);
  EXPECT_EQ(s.reloadRows(true).scroll, Scroll::toEndAnimated);
}

TEST_F(SectionTest, WindowWidensWhenNewRowsPushTheTopOut) {
  MessageSection s(hooks(), "alice");
  s.open(at(0));
  s.reloadRows(false);
  const store::Uuid top = s.rows().front().id;
  chat.push_back(textRow(300, "bob"));
  s.reloadRows(false);
  EXPECT_EQ(s.shownRows(), 200);
  EXPECT_EQ(s.rows().front().id, chat[51].id);
  EXPECT_TRUE(
      std::any_of(s.rows().begin(), s.rows().end(), [&](const auto& r) { return r.id == top; }));

  // At the end the window stays and the oldest row leaves.
  MessageSection atEnd(hooks(), "alice");
  atEnd.open(at(0));
  atEnd.reloadRows(true);
  chat.push_back(textRow(301, "bob"));
  atEnd.reloadRows(true);
  EXPECT_EQ(atEnd.shownRows(), 100);
}

TEST_F(SectionTest, EmptyChatWaitsForRowsBeforeTheFirstJump) {
  chat.clear();
  MessageSection s(hooks(), "alice");
  s.open(at(0));
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::none);
  EXPECT_FALSE(s.openedAtNewest());
  EXPECT_EQ(s.loadOlder(at(2000)), OlderPage::none);
  chat.push_back(textRow(1, "bob"));
  EXPECT_EQ(s.reloadRows(false).scroll, Scroll::toEndInstant);
}

// Edits of changed rows are taken in place exactly when the rows are then
// those of a whole build over the changed chat; otherwise nothing changes
// and the owner builds again.
TEST_F(SectionTest, EditsInPlaceOnlyWhereTheyMatchAWholeBuild) {
  using Edit = std::function<MessageSection::RowEdits(std::vector<store::UIChatMessage>&)>;
  struct Case {
    const char* name;
    std::size_t chatSize;
    bool endInSight;
    Edit edit;  // changes the stored chat and gives the edits for it
    bool applied;
  };
  const auto replaceAt = [](std::size_t at, auto change) {
    return [at, change](std::vector<store::UIChatMessage>& c) {
      change(c[c.size() - 1 - at]);
      return MessageSection::RowEdits{{}, {c[c.size() - 1 - at]}, {}};
    };
  };
  const auto append = [](std::vector<int> times) {
    return [times](std::vector<store::UIChatMessage>& c) {
      MessageSection::RowEdits e;
      for (int t : times) {
        c.push_back(textRow(t, "bob"));
        e.appended.push_back(c.back());
      }
      std::stable_sort(c.begin(), c.end(),
                       [](const auto& a, const auto& b) { return a.date < b.date; });
      return e;
    };
  };
  const auto removeAt = [](std::size_t at) {
    return [at](std::vector<store::UIChatMessage>& c) {
      const auto it = c.end() - 1 - static_cast<std::ptrdiff_t>(at);
      MessageSection::RowEdits e{{it->id}, {}, {}};
      c.erase(it);
      return e;
    };
  };
  const auto newBody = [](store::UIChatMessage& r) {
    r.reactions.push_back(store::ReactionSummary{});
  };
  const auto newTime = [](store::UIChatMessage& r) { r.date = store::dateFromSeconds(1000); };
  const std::array cases{
      Case{"a shown row's new look", 250, false, replaceAt(3, newBody), true},
      Case{"a shown row's new time", 250, true, replaceAt(3, newTime), false},
      Case{"a new newest row at the end", 250, true, append({300}), true},
      Case{"a new newest row away from the end", 250, false, append({300}), false},
      Case{"a new row older than a shown one", 250, true, append({-1}), false},
      Case{"two new rows of one time", 250, true, append({300, 300}), true},
      Case{"new rows of the newest shown row's time", 250, true, append({249, 249}), true},
      Case{"a removal from a full window", 250, true, removeAt(2), false},
      Case{"a removal from a short chat", 5, false, removeAt(2), true},
      Case{"a new row in a short chat", 5, false, append({300}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chat.resize(c.chatSize);
    for (std::size_t i = 0; i < chat.size(); ++i) chat[i] = textRow(static_cast<int>(i), "bob");
    MessageSection s(hooks(), "alice");
    s.open(at(0));
    s.reloadRows(c.endInSight);
    const auto before = s.rows();
    const MessageSection::RowEdits edits = c.edit(chat);
    builds = 0;
    const auto result = s.applyEdits(edits, c.endInSight);
    EXPECT_EQ(result.has_value(), c.applied);
    EXPECT_EQ(builds, 0);
    if (!result) {
      EXPECT_EQ(s.rows(), before);
      continue;
    }
    const auto whole = hooks().build(s.shownRows());
    EXPECT_EQ(s.rows(), whole);
    EXPECT_EQ(result->droppedFront, before.size() + edits.appended.size() -
                                        (edits.removed.empty() ? 0 : 1) - whole.size());
  }
}

}  // namespace
}  // namespace kandro::chat
