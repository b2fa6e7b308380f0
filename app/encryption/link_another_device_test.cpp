// The link-another-device screen's model: what a pasted text leads to,
// nothing handed over before the user agrees, the series of attempts with
// its pauses (counted, never slept), and attempts stopped with the screen.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QSignalSpy>

#include "app/encryption/link_another_device.h"

#include "app/client/app_notifications.h"
#include "app/client/pending_tokens.h"

namespace kandro::encryption {
namespace {

using namespace std::chrono_literals;

// Pauses that return at once and count; with the gate shut, a pause waits
// until it opens or the attempts are stopped.
class CountingPause : public LinkAcceptPause {
 public:
  bool wait(std::chrono::milliseconds pause) override {
    std::unique_lock lk(mu_);
    pauses_.push_back(pause);
    waiting_ = true;
    cv_.notify_all();
    cv_.wait(lk, [this] { return open_ || interrupted_; });
    waiting_ = false;
    return !interrupted_;
  }
  void interrupt() override {
    std::lock_guard lk(mu_);
    interrupted_ = true;
    cv_.notify_all();
  }
  void shut() {
    std::lock_guard lk(mu_);
    open_ = false;
  }
  // Waits until the attempts' thread sits in a pause.
  void awaitWaiting() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [this] { return waiting_; });
  }
  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard lk(mu_);
    return pauses_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  bool interrupted_ = false;
  bool waiting_ = false;
  std::vector<std::chrono::milliseconds> pauses_;
};

struct Harness {
  // The SDK accepts at attempt `acceptAt` (1-based); 0: never.
  explicit Harness(int acceptAt = 0) : acceptAt(acceptAt) {
    LinkAnotherDeviceModel::Deps deps;
    deps.acceptor = [this] {
      return [this](const QString& code) {
        {
          std::lock_guard lk(mu);
          codes.push_back(code);
        }
        return ++attempts == this->acceptAt;
      };
    };
    deps.pause = [this] { return pause; };
    deps.notices = &bus;
    model = std::make_unique<LinkAnotherDeviceModel>(deps);
  }
  ~Harness() { model.reset(); }
  // Gives the keys and waits until the series has ended.
  void giveAndFinish() {
    QSignalSpy changed(model.get(), &LinkAnotherDeviceModel::stateChanged);
    model->giveKeys();
    ASSERT_TRUE(model->accepting());
    ASSERT_TRUE(changed.wait(10000));
    ASSERT_FALSE(model->accepting());
  }

  int acceptAt;
  app::AppNotifications bus;
  std::atomic<int> attempts{0};
  std::mutex mu;
  std::vector<QString> codes;
  std::shared_ptr<CountingPause> pause = std::make_shared<CountingPause>();
  std::unique_ptr<LinkAnotherDeviceModel> model;
};

TEST(LinkAnotherDevice, WhatAPastedTextLeadsTo) {
  enum class Outcome { asking, notACode, confirmationLink };
  struct Case {
    const char* name;
    const char* pasted;
    Outcome outcome;
  };
  constexpr std::array cases = {
      Case{"a link code", "kandro-link:abc", Outcome::asking},
      Case{"spaces and line breaks around it", " \n kandro-link:abc\t\r\n", Outcome::asking},
      Case{"the prefix in capitals", "KANDRO-LINK:abc", Outcome::notACode},
      Case{"spaces only", "   ", Outcome::notACode},
      Case{"a confirmation link", "https://kandro.org/confirm?token=t0k",
           Outcome::confirmationLink},
      Case{"a confirmation link without a token",
           "https://kandro.org/confirm?token=", Outcome::notACode},
      Case{"another host", "https://example.org/confirm?token=t0k", Outcome::notACode},
      Case{"another path", "https://kandro.org/join?token=t0k", Outcome::notACode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    QSignalSpy links(h.model.get(), &LinkAnotherDeviceModel::confirmationLink);
    QSignalSpy announced(&h.bus, &app::AppNotifications::registrationConfirmationTokenReceived);
    QSignalSpy dismissed(h.model.get(), &LinkAnotherDeviceModel::dismissRequested);
    h.model->link(QString::fromUtf8(c.pasted));
    EXPECT_EQ(h.model->asking(), c.outcome == Outcome::asking);
    EXPECT_EQ(h.model->result(),
              c.outcome == Outcome::notACode ? std::optional(false) : std::nullopt);
    EXPECT_EQ(links.count(), c.outcome == Outcome::confirmationLink ? 1 : 0);
    EXPECT_EQ(dismissed.count(), c.outcome == Outcome::confirmationLink ? 1 : 0);
    if (!links.isEmpty()) {
      EXPECT_EQ(links.at(0).at(0).toString(), QString::fromUtf8(c.pasted));
    }
    // A confirmation link is acted on as an opened one: its token is parked
    // and announced on the model's bus.
    EXPECT_EQ(kandro::app::PendingRegistrationToken().take(), c.outcome == Outcome::confirmationLink
                                                                  ? std::optional<QString>("t0k")
                                                                  : std::nullopt);
    EXPECT_EQ(announced.count(), c.outcome == Outcome::confirmationLink ? 1 : 0);
    // Nothing goes to the SDK before the user agrees.
    EXPECT_FALSE(h.model->accepting());
    EXPECT_EQ(h.attempts.load(), 0);
  }
}

TEST(LinkAnotherDevice, KeepingTheKeysSendsNothing) {
  Harness h;
  h.model->link(QStringLiteral("kandro-link:abc"));
  ASSERT_TRUE(h.model->asking());
  h.model->keepKeys();
  EXPECT_FALSE(h.model->asking());
  EXPECT_FALSE(h.model->accepting());
  EXPECT_EQ(h.model->result(), std::nullopt);
  EXPECT_EQ(h.attempts.load(), 0);
}

TEST(LinkAnotherDevice, AttemptsGoOnUntilTheSdkAccepts) {
  Harness h(3);
  h.model->link(QStringLiteral(" kandro-link:abc "));
  h.giveAndFinish();
  EXPECT_EQ(h.model->result(), std::optional(true));
  EXPECT_FALSE(h.model->noAnswer());
  EXPECT_EQ(h.codes, std::vector<QString>(3, QStringLiteral("kandro-link:abc")));
  EXPECT_EQ(h.pause->pauses(), std::vector<std::chrono::milliseconds>(2, 200ms));

  // Once linked, every further text is ignored.
  h.model->link(QStringLiteral("nonsense"));
  h.model->link(QStringLiteral("kandro-link:other"));
  EXPECT_EQ(h.model->result(), std::optional(true));
  EXPECT_FALSE(h.model->asking());
}

TEST(LinkAnotherDevice, TwentyFiveRefusalsGiveNoAnswerAndLinkTriesAgain) {
  Harness h;
  h.model->link(QStringLiteral("kandro-link:abc"));
  h.giveAndFinish();
  EXPECT_EQ(h.attempts.load(), 25);
  EXPECT_EQ(h.pause->pauses().size(), 25u);
  EXPECT_TRUE(h.model->noAnswer());
  EXPECT_EQ(h.model->result(), std::nullopt);

  // The field still holds the code: a new series, asked again first.
  h.model->link(QStringLiteral("kandro-link:abc"));
  ASSERT_TRUE(h.model->asking());
  h.giveAndFinish();
  EXPECT_EQ(h.attempts.load(), 50);

  // Another text after no answer is "not a code".
  h.model->link(QStringLiteral("hello"));
  EXPECT_EQ(h.model->result(), std::optional(false));
  EXPECT_FALSE(h.model->noAnswer());
}

TEST(LinkAnotherDevice, TextsAreIgnoredWhileAttemptsRun) {
  Harness h;
  h.pause->shut();
  h.model->link(QStringLiteral("kandro-link:abc"));
  h.model->giveKeys();
  h.pause->awaitWaiting();
  h.model->link(QStringLiteral("hello"));
  h.model->link(QStringLiteral("kandro-link:other"));
  EXPECT_TRUE(h.model->accepting());
  EXPECT_FALSE(h.model->asking());
  EXPECT_EQ(h.model->result(), std::nullopt);
}

TEST(LinkAnotherDevice, ClosingTheScreenStopsTheAttempts) {
  Harness h;
  h.pause->shut();
  h.model->link(QStringLiteral("kandro-link:abc"));
  h.model->giveKeys();
  h.pause->awaitWaiting();
  h.model->stop();
  // The worker ends after the attempt it had made; nothing else follows.
  h.model.reset();
  EXPECT_EQ(h.attempts.load(), 1);

  // Going away while asking, or with attempts under way, does not hang.
  Harness asking;
  asking.model->link(QStringLiteral("kandro-link:abc"));
  asking.model.reset();
  EXPECT_EQ(asking.attempts.load(), 0);
}

}  // namespace
}  // namespace kandro::encryption
