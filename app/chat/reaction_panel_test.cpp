// The quick-reaction panel as the settings keep it: what it reads, how it is
// laid out in palette rows and how it learns from use.
#include "app/chat/reaction_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include "app/platform/stored_settings.h"

namespace kandro::chat {
namespace {

using Panel = std::vector<std::string>;

constexpr const char* kFire = "\U0001F525";
constexpr const char* kHandshake = "\U0001F91D";

class ReactionPanelTest : public ::testing::Test {
 protected:
  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(dir_.filePath("settings.ini"), QSettings::IniFormat);
  }
  QTemporaryDir dir_;
};

Panel numbered(std::size_t n) {
  static const std::array<const char*, 10> pool{
      "\U0001F600", "\U0001F601", "\U0001F602", "\U0001F603", "\U0001F604",
      "\U0001F605", "\U0001F606", "\U0001F607", "\U0001F608", "\U0001F609"};
  return Panel(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST_F(ReactionPanelTest, ReadsWhatIsStored) {
  struct Case {
    const char* name;
    QVariant stored;  // invalid: nothing stored
    Panel panel;
  };
  const std::array<Case, 6> cases{{
      {"nothing stored", QVariant(), MessageReactions::defaults()},
      {"not a list of texts", QVariant(42), MessageReactions::defaults()},
      {"entries that are no single emoji drop out, duplicates stay",
       QVariant(QStringList{"\U0001F525", "x", "\u2764", "\U0001F525"}),
       {kFire, kFire}},
      {"a list of one", QVariant(QStringList{"\U0001F525"}), {kFire}},
      {"only invalid entries: empty, not the default", QVariant(QStringList{"ab", "1"}), {}},
      {"more than eight are kept",
       QVariant(QStringList{"\U0001F600", "\U0001F601", "\U0001F602", "\U0001F603", "\U0001F604",
                            "\U0001F605", "\U0001F606", "\U0001F607", "\U0001F608"}),
       numbered(9)},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto s = settings();
      s->clear();
      if (c.stored.isValid()) s->setValue(app::stored::kReactionPanel.name(), c.stored);
    }
    // A fresh reader sees the file as written.
    auto s = settings();
    EXPECT_EQ(MessageReactions::panel(*s), c.panel);
  }
}

TEST(ReactionPanelRows, FiveThenTheRest) {
  struct Case {
    std::size_t entries;
    std::vector<std::size_t> rows;
  };
  const std::array<Case, 5> cases{{{0, {0}}, {3, {3}}, {5, {5}}, {8, {5, 3}}, {10, {5, 5}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    const Panel panel = numbered(c.entries);
    const auto rows = MessageReactions::rowsOf(panel);
    std::vector<std::size_t> sizes;
    Panel joined;
    for (const auto& r : rows) {
      sizes.push_back(r.size());
      joined.insert(joined.end(), r.begin(), r.end());
    }
    EXPECT_EQ(sizes, c.rows);
    EXPECT_EQ(joined, panel);
  }
}

TEST(ReactionPanelUpdate, ReplacesTheLastOfTheLeastUsed) {
  const Panel full = numbered(8);
  std::map<std::string, std::int64_t> uses;
  const std::array<std::int64_t, 8> counts{5, 2, 9, 2, 7, 3, 4, 8};
  for (std::size_t i = 0; i < full.size(); ++i) uses[full[i]] = counts[i];
  Panel expected = full;
  expected[3] = kFire;
  EXPECT_EQ(MessageReactions::updatedPanel(kFire, full, uses), expected);

  // The newcomer's own count is not consulted: used once, it still takes
  // the place of the least-used entry, used five times.
  std::map<std::string, std::int64_t> high;
  for (const auto& e : full) high[e] = 9;
  high[full[6]] = 5;
  high[kFire] = 1;
  expected = full;
  expected[6] = kFire;
  EXPECT_EQ(MessageReactions::updatedPanel(kFire, full, high), expected);

  // Already in (canonically): unchanged; below full: appended; over full:
  // replaced, the length kept.
  EXPECT_EQ(MessageReactions::updatedPanel(full[2], full, {}), full);
  const std::string composed = "\u00E9";
  EXPECT_EQ(MessageReactions::updatedPanel("e\u0301", {composed}, {}), Panel{composed});
  Panel six = numbered(6);
  Panel seven = six;
  seven.push_back(kFire);
  EXPECT_EQ(MessageReactions::updatedPanel(kFire, six, {}), seven);
  const Panel nine = numbered(9);
  const Panel updated = MessageReactions::updatedPanel(kFire, nine, {});
  EXPECT_EQ(updated.size(), 9u);
  EXPECT_EQ(updated.back(), kFire);
}

TEST_F(ReactionPanelTest, NoteUseCountsAndLearns) {
  auto s = settings();
  // A new emoji with the untouched default panel replaces the last entry.
  MessageReactions::noteUse(*s, kFire);
  Panel expected = MessageReactions::defaults();
  ASSERT_EQ(expected.back(), kHandshake);
  expected.back() = kFire;
  EXPECT_EQ(MessageReactions::panel(*settings()), expected);
  EXPECT_EQ(MessageReactions::uses(*settings()), (std::map<std::string, std::int64_t>{{kFire, 1}}));

  // An emoji already in the panel only raises its count.
  MessageReactions::noteUse(*s, kFire);
  MessageReactions::noteUse(*s, expected[0]);
  EXPECT_EQ(MessageReactions::panel(*settings()), expected);
  EXPECT_EQ(MessageReactions::uses(*settings()),
            (std::map<std::string, std::int64_t>{{kFire, 2}, {expected[0], 1}}));

  // No single emoji: nothing changes.
  MessageReactions::noteUse(*s, "ok");
  EXPECT_EQ(MessageReactions::uses(*settings()),
            (std::map<std::string, std::int64_t>{{kFire, 2}, {expected[0], 1}}));

  // A panel of six gets a seventh; counts of the wrong type start afresh.
  MessageReactions::storePanel(*s, numbered(6));
  s->setValue(app::stored::kReactionUses.name(), QVariantMap{{"\U0001F525", QString("two")}});
  MessageReactions::noteUse(*s, kHandshake);
  Panel seven = numbered(6);
  seven.push_back(kHandshake);
  EXPECT_EQ(MessageReactions::panel(*settings()), seven);
  EXPECT_EQ(MessageReactions::uses(*settings()),
            (std::map<std::string, std::int64_t>{{kHandshake, 1}}));
}

}  // namespace
}  // namespace kandro::chat
