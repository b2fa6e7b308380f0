// E2EEVerifyStore's SDK calls on its worker thread, against SDK calls that
// block until the test lets them go: the main thread stays free, answers come
// back in the order asked, and answers that no longer fit the run are dropped.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QTimer>

#include "app/client/client_test_support.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/verify_calls.h"
#include "app/encryption/verify_events_test_support.h"

namespace kandro::encryption {
namespace {

using app::testing_support::pumpUntil;
using testing_support::event;
using testing_support::sixPieces;
using Step = E2EEVerifyStore::Step;

// The peer of the check that marks the end of the calls of a test.
const QString kSentinel = QStringLiteral("~sentinel");

// SDK calls that wait while the gate is shut and write down, in the order
// the worker makes them, what they were asked.
class GatedCalls : public VerifyCalls {
 public:
  std::optional<std::string> start(const QString& peer) override {
    pass("start " + peer);
    if (refuseStart) return std::nullopt;
    return "run-" + peer.toStdString();
  }
  bool accept(const QString& peer, const QString& runId) override {
    pass("accept " + peer + " " + runId);
    return acceptAnswer;
  }
  bool confirm(const QString& peer, const QString& runId, bool match) override {
    pass("confirm " + peer + " " + runId + (match ? " yes" : " no"));
    return confirmAnswer;
  }
  bool peerVerified(const QString& peer) override {
    if (peer == kSentinel) return true;  // neither gated nor written down
    pass("verified? " + peer);
    return verifiedAnswer;
  }

  void shut() {
    std::lock_guard lk(mu_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lk(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Whether a call is waiting at the gate.
  bool blocked() const { return blocked_.load(); }
  std::vector<std::string> made() const {
    std::lock_guard lk(mu_);
    return made_;
  }
  std::thread::id callingThread() const {
    std::lock_guard lk(mu_);
    return thread_;
  }

  bool refuseStart = false;
  bool acceptAnswer = true;
  bool confirmAnswer = true;
  bool verifiedAnswer = true;

 private:
  void pass(const QString& call) {
    std::unique_lock lk(mu_);
    blocked_ = !open_;
    cv_.wait(lk, [this] { return open_; });
    blocked_ = false;
    thread_ = std::this_thread::get_id();
    made_.push_back(call.toStdString());
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
  std::atomic<bool> blocked_{false};
  std::vector<std::string> made_;
  std::thread::id thread_;
};

// A store of its own over gated calls.
struct Harness {
  // A test that stopped early must not leave the store waiting on the gate.
  ~Harness() { calls->open(); }
  // Lets the calls go and waits until `count` were made and every answer
  // reached the store: the answers come in order, so once the answer of a
  // check asked after them has come, theirs have too.
  void finish(size_t count) {
    calls->open();
    ASSERT_TRUE(pumpUntil([&] { return calls->made().size() >= count; }));
    store.refreshVerified(kSentinel);
    ASSERT_TRUE(pumpUntil([&] { return store.isVerified(kSentinel); }));
  }
  void feed(const std::string& json) { store.handle(QString::fromStdString(json)); }
  std::optional<Step> stepOf(const char* peer) const {
    const auto r = store.run(peer);
    return r ? std::optional<Step>(r->step) : std::nullopt;
  }

  std::shared_ptr<GatedCalls> calls = std::make_shared<GatedCalls>();
  E2EEVerifyStore store{E2EEVerifyStore::Deps{[this] { return calls; }}};
};

TEST(E2EEVerifyWorkerTest, ASlowSdkCallLeavesTheMainThreadFree) {
  Harness t;
  auto& store = t.store;
  auto& calls = t.calls;
  calls->shut();
  store.start("a");
  // The run shows as waiting at once, its id still to come.
  EXPECT_EQ(store.run("a"), (E2EEVerifyStore::Run{QString(), Step::waiting, {}}));
  ASSERT_TRUE(pumpUntil([&] { return calls->blocked(); }));
  // The SDK call hangs; the main thread still runs its events.
  bool ticked = false;
  QTimer::singleShot(0, [&ticked] { ticked = true; });
  ASSERT_TRUE(pumpUntil([&ticked] { return ticked; }));
  EXPECT_EQ(store.run("a")->id, "");

  t.finish(1);
  EXPECT_NE(calls->callingThread(), std::this_thread::get_id());
  EXPECT_EQ(store.run("a"), (E2EEVerifyStore::Run{"run-a", Step::waiting, {}}));
}

TEST(E2EEVerifyWorkerTest, AnswersComeBackInTheOrderAsked) {
  Harness t;
  auto& store = t.store;
  auto& calls = t.calls;
  t.feed(event("d", "run-d", "incoming"));
  calls->acceptAnswer = false;
  calls->shut();
  // What each answer shows, written down as the store changes.
  std::vector<std::string> seen;
  const auto note = [&] {
    const auto add = [&seen](const std::string& fact) {
      if (std::find(seen.begin(), seen.end(), fact) == seen.end()) seen.push_back(fact);
    };
    if (store.run("a") && store.run("a")->id == "run-a") add("a started");
    if (store.run("b") && store.run("b")->id == "run-b") add("b started");
    if (store.isVerified("c")) add("c verified");
    if (!store.run("d")) add("d refused");
  };
  QObject::connect(&store, &E2EEVerifyStore::runsChanged, note);
  QObject::connect(&store, &E2EEVerifyStore::verifiedChanged, note);

  store.start("a");
  store.start("b");
  store.refreshVerified("c");
  store.accept("d");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(t.stepOf("d"), Step::waiting);  // accepted as far as this side can tell

  t.finish(4);
  EXPECT_EQ(calls->made(),
            (std::vector<std::string>{"start a", "start b", "verified? c", "accept d run-d"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"a started", "b started", "c verified", "d refused"}));
}

TEST(E2EEVerifyWorkerTest, AnswersThatNoLongerFitTheRunAreDropped) {
  struct Case {
    const char* name;
    std::function<void(Harness&)> before;  // with the gate open
    std::function<void(Harness&)> act;     // with the gate shut
    std::vector<std::string> made;         // every SDK call, in order
    std::optional<Step> step;              // of peer "p"; none: no run
    const char* id;
    bool verified;
  };
  const auto pieces = [](Harness& t) { t.feed(event("p", "r1", "pieces", sixPieces())); };
  const std::vector<Case> cases{
      {"a start cancelled before its answer ends the run it made",
       nullptr,
       [](Harness& t) {
         t.store.start("p");
         t.store.cancel("p");
       },
       {"start p", "confirm p run-p no"},
       std::nullopt,
       "",
       false},
      {"a peer's request that overtook a start keeps its run",
       nullptr,
       [](Harness& t) {
         t.store.start("p");
         t.feed(event("p", "r9", "incoming"));
       },
       {"start p", "confirm p run-p no"},
       Step::incoming,
       "r9",
       false},
      {"a start the SDK refused",
       [](Harness& t) { t.calls->refuseStart = true; },
       [](Harness& t) { t.store.start("p"); },
       {"start p"},
       Step::cancelled,
       "",
       false},
      {"a match the SDK refused fails",
       [&pieces](Harness& t) {
         pieces(t);
         t.calls->confirmAnswer = false;
       },
       [](Harness& t) { t.store.confirm("p", true); },
       {"confirm p r1 yes"},
       Step::failed,
       "r1",
       false},
      {"a match the SDK took stays confirmed",
       pieces,
       [](Harness& t) { t.store.confirm("p", true); },
       {"confirm p r1 yes"},
       Step::confirmed,
       "r1",
       false},
      {"the verified event overtakes the refused answer of a match",
       [&pieces](Harness& t) {
         pieces(t);
         t.calls->confirmAnswer = false;
       },
       [](Harness& t) {
         t.store.confirm("p", true);
         t.feed(event("p", "r1", "verified"));
       },
       {"confirm p r1 yes"},
       Step::verified,
       "r1",
       true},
      {"a refusal is told to the SDK and fails at once",
       pieces,
       [](Harness& t) {
         t.store.confirm("p", false);
         EXPECT_EQ(t.stepOf("p"), Step::failed);
       },
       {"confirm p r1 no"},
       Step::failed,
       "r1",
       false},
      {"an older verified check does not undo the verified event",
       [](Harness& t) { t.calls->verifiedAnswer = false; },
       [](Harness& t) {
         t.store.refreshVerified("p");
         t.feed(event("p", "r1", "verified"));
       },
       {"verified? p"},
       Step::verified,
       "r1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness t;
    if (c.before) c.before(t);
    t.calls->shut();
    c.act(t);
    t.finish(c.made.size());
    EXPECT_EQ(t.calls->made(), c.made);
    const auto r = t.store.run("p");
    ASSERT_EQ(r.has_value(), c.step.has_value());
    if (r) {
      EXPECT_EQ(r->step, *c.step);
      EXPECT_EQ(r->id, c.id);
    }
    EXPECT_EQ(t.store.isVerified("p"), c.verified);
  }
}

}  // namespace
}  // namespace kandro::encryption
