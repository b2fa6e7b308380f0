// When the main window's encryption prompts open: the link sheet once per
// window on a change to "needs_link", and the offer to protect the chats 60
// seconds after a change to "ready" when it is due, run on a hand-driven
// clock.
#include <gtest/gtest.h>

#include <array>

#include <QSettings>

#include "app/encryption/encryption_prompts.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::encryption {
namespace {

using namespace std::chrono_literals;

struct Harness {
  explicit Harness(QString initial = QStringLiteral("unknown")) : state(std::move(initial)) {
    app::openUserSettings()->remove(app::stored::kProtectChatsOfferedAt.name());
    EncryptionPromptsModel::Deps deps;
    deps.now = [this] { return now; };
    deps.after = [this](std::chrono::milliseconds delay, std::function<void()> then) {
      delays.push_back(delay);
      waits.push_back(std::move(then));
    };
    deps.state = [this] { return state; };
    deps.backupState = [this] { return backup; };
    model = std::make_unique<EncryptionPromptsModel>(deps);
  }
  void report(const char* next) {
    state = QString::fromUtf8(next);
    model->stateReported(state);
  }
  // Ends the oldest wait under way.
  void endWait() {
    ASSERT_FALSE(waits.empty());
    std::function<void()> then = std::move(waits.front());
    waits.erase(waits.begin());
    then();
  }
  double offeredAt() const {
    return app::openUserSettings()
        ->value(app::stored::kProtectChatsOfferedAt.name(), 0.0)
        .toDouble();
  }

  double now = 2'000'000'000.0;
  QString state;
  QString backup = QStringLiteral("none");
  std::vector<std::chrono::milliseconds> delays;
  std::vector<std::function<void()>> waits;
  std::unique_ptr<EncryptionPromptsModel> model;
};

TEST(EncryptionPrompts, TheLinkSheetOpensOnceOnAChangeToNeedsLink) {
  Harness h(QStringLiteral("needs_link"));
  h.report("needs_link");  // the state it found: no change
  EXPECT_FALSE(h.model->linking());
  h.report("unknown");
  h.report("needs_link");
  EXPECT_TRUE(h.model->linking());
  h.model->setLinking(false);  // "Later"
  h.report("ready");
  h.report("needs_link");
  EXPECT_FALSE(h.model->linking());
}

TEST(EncryptionPrompts, ReadyClosesTheLinkSheetAndOffersProtectionAMinuteLater) {
  Harness h;
  h.report("needs_link");
  ASSERT_TRUE(h.model->linking());
  h.report("ready");
  EXPECT_FALSE(h.model->linking());
  ASSERT_EQ(h.delays, std::vector<std::chrono::milliseconds>{60s});
  EXPECT_FALSE(h.model->protecting());
  h.now += 60;
  h.endWait();
  EXPECT_TRUE(h.model->protecting());
  EXPECT_DOUBLE_EQ(h.offeredAt(), h.now);
}

TEST(EncryptionPrompts, TwoReadiesWithinAMinuteOfferOnce) {
  Harness h;
  h.report("ready");
  h.report("unknown");
  h.report("ready");
  ASSERT_EQ(h.waits.size(), 2u);
  h.endWait();
  EXPECT_TRUE(h.model->protecting());
  h.model->setProtecting(false);  // put off
  h.now += 1;
  h.endWait();
  EXPECT_FALSE(h.model->protecting());
}

TEST(EncryptionPrompts, TheOfferIsDueOnlyWhenItsConditionsHoldAfterTheWait) {
  struct Case {
    const char* name;
    const char* stateAfter;
    const char* backup;
    double lastOfferAgo;  // seconds; 0: never offered
    bool offered;
  };
  constexpr std::array cases = {
      Case{"fresh install", "ready", "none", 0, true},
      Case{"offered a week and a second ago", "ready", "none", 604801, true},
      Case{"offered exactly a week ago", "ready", "none", 604800, false},
      Case{"a backup exists", "ready", "on", 0, false},
      Case{"the state left ready during the wait", "needs_link", "none", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    if (c.lastOfferAgo > 0) {
      app::openUserSettings()->setValue(app::stored::kProtectChatsOfferedAt.name(),
                                        h.now - c.lastOfferAgo);
    }
    h.report("ready");
    h.state = QString::fromUtf8(c.stateAfter);
    h.backup = QString::fromUtf8(c.backup);
    h.endWait();
    EXPECT_EQ(h.model->protecting(), c.offered);
  }
}

TEST(EncryptionPrompts, APutOffOfferReturnsOnlyAfterAWeekAndANewReady) {
  Harness h;
  h.report("ready");
  h.now += 60;
  h.endWait();
  ASSERT_TRUE(h.model->protecting());
  const double offeredAt = h.offeredAt();
  EXPECT_DOUBLE_EQ(offeredAt, h.now);
  h.model->setProtecting(false);  // "Later" closes the sheet and stores nothing
  EXPECT_DOUBLE_EQ(h.offeredAt(), offeredAt);

  struct Step {
    const char* name;
    double afterOffer;  // seconds from the offer to the end of the wait
    bool offered;
  };
  constexpr std::array steps = {
      Step{"a day later", 86400, false},
      Step{"exactly a week later", 604800, false},
      Step{"a week and a second later", 604801, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    h.report("needs_link");
    h.report("ready");
    h.now = offeredAt + s.afterOffer;
    h.endWait();
    EXPECT_EQ(h.model->protecting(), s.offered);
  }
  EXPECT_DOUBLE_EQ(h.offeredAt(), offeredAt + 604801);

  // A state that stays "ready" brings nothing back.
  h.model->setProtecting(false);
  h.now += 2 * 604800;
  h.report("ready");
  EXPECT_TRUE(h.waits.empty());
  EXPECT_FALSE(h.model->protecting());
}

}  // namespace
}  // namespace kandro::encryption
