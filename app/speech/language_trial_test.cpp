#include "app/speech/language_trial.h"

#include <array>

#include <gtest/gtest.h>

#include "app/speech/speech_test_support.h"

namespace kandro::speech {
namespace {

using testing::ScriptedEngine;

Result<Recognized> ok(const char* text, double confidence) { return Recognized{text, confidence}; }
Result<Recognized> failing(const char* text) {
  return SpeechFailure::make(SpeechFailure::Kind::failed, text);
}

std::string failureTextOf(const TrialOutcome& o) {
  const SpeechFailure* f = speechFailureOf(o.error);
  return f ? f->text() : std::string();
}

TEST(LanguageTrialTest, OneAfterAnotherKeepsTheStrictlyBestAndStopsAtTheFirstError) {
  struct Case {
    const char* name;
    Result<Recognized> a;
    Result<Recognized> b;
    const char* winner;  // empty: an error outcome
    const char* error;
  };
  const std::array cases = {
      Case{"equal confidences keep the first", ok("alpha", 0.6), ok("beta", 0.6), "A", ""},
      Case{"a higher confidence replaces", ok("alpha", 0.4), ok("beta", 0.7), "B", ""},
      Case{"a later error drops the kept result", ok("alpha", 0.9), failing("b broke"), "",
           "b broke"},
      Case{"the first error ends the trial", failing("a broke"), ok("beta", 0.9), "", "a broke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedEngine engine;
    engine.freely = true;
    engine.answers.emplace("A", c.a);
    engine.answers.emplace("B", c.b);
    const TrialOutcome o = recognizeBest(engine, "/audio.wav", {"A", "B"}, false, [](double) {});
    if (*c.winner != '\0') {
      ASSERT_TRUE(o.result.has_value());
      EXPECT_TRUE(o.error.ok());
      EXPECT_EQ(o.result->language, c.winner);
    } else {
      EXPECT_FALSE(o.result.has_value());
      EXPECT_EQ(failureTextOf(o), c.error);
    }
  }
  // The first error leaves the remaining candidates untried.
  ScriptedEngine engine;
  engine.answers.emplace("A", failing("a broke"));
  (void)recognizeBest(engine, "/audio.wav", {"A", "B"}, true, [](double) {});
  ASSERT_EQ(engine.calls().size(), 1u);
  EXPECT_EQ(engine.calls()[0].language, "A");
  EXPECT_TRUE(engine.calls()[0].mayLeaveDevice);
  EXPECT_EQ(engine.calls()[0].audio, "/audio.wav");
}

TEST(LanguageTrialTest, AllAtOnceAResultBeatsEveryError) {
  ScriptedEngine engine;
  engine.freely = false;
  engine.answers.emplace("A", ok("alpha", 0.3));
  engine.answers.emplace("B", failing("b broke"));
  const TrialOutcome o = recognizeBest(engine, "/audio.wav", {"A", "B"}, false, [](double) {});
  ASSERT_TRUE(o.result.has_value());
  EXPECT_EQ(o.result->language, "A");
  EXPECT_EQ(o.result->recognized.text, "alpha");
  EXPECT_TRUE(o.error.ok());
  EXPECT_EQ(engine.calls().size(), 2u);
}

TEST(LanguageTrialTest, AllAtOnceTakesAttemptsInTheOrderTheyFinish) {
  struct Fed {
    const char* language;
    Result<Recognized> attempt;
  };
  struct Case {
    const char* name;
    std::vector<Fed> order;
    const char* winner;
    const char* error;
  };
  const std::array cases = {
      Case{"both throw: the first to finish", {{"B", failing("b")}, {"A", failing("a")}}, "", "b"},
      Case{"equal confidences: the first to finish",
           {{"B", ok("beta", 0.5)}, {"A", ok("alpha", 0.5)}},
           "B",
           ""},
      Case{"a higher confidence finishing later replaces",
           {{"B", ok("beta", 0.5)}, {"A", ok("alpha", 0.8)}},
           "A",
           ""},
      Case{"an error before a result is dropped",
           {{"A", failing("a")}, {"B", ok("beta", 0.1)}},
           "B",
           ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConcurrentTrial trial;
    for (const Fed& f : c.order) trial.finished(f.language, f.attempt);
    const TrialOutcome o = trial.outcome();
    if (*c.winner != '\0') {
      ASSERT_TRUE(o.result.has_value());
      EXPECT_EQ(o.result->language, c.winner);
      EXPECT_TRUE(o.error.ok());
    } else {
      EXPECT_FALSE(o.result.has_value());
      EXPECT_EQ(failureTextOf(o), c.error);
    }
  }
}

TEST(LanguageTrialTest, NoCandidatesGiveNoResultWithoutCallingTheEngine) {
  for (const bool freely : {true, false}) {
    SCOPED_TRACE(freely ? "one after another" : "all at once");
    ScriptedEngine engine;
    engine.freely = freely;
    const TrialOutcome o = recognizeBest(engine, "/audio.wav", {}, false, [](double) {});
    EXPECT_FALSE(o.result.has_value());
    EXPECT_TRUE(o.error.ok());
    EXPECT_TRUE(engine.calls().empty());
  }
}

TEST(SpeechFailureTest, EqualByKindAndTheTextOfFailed) {
  using K = SpeechFailure::Kind;
  EXPECT_EQ(SpeechFailure(K::needsConsent, ""), SpeechFailure(K::needsConsent, ""));
  EXPECT_EQ(SpeechFailure(K::failed, "x"), SpeechFailure(K::failed, "x"));
  EXPECT_FALSE(SpeechFailure(K::failed, "x") == SpeechFailure(K::failed, "y"));
  EXPECT_FALSE(SpeechFailure(K::unsupported, "") == SpeechFailure(K::notAuthorized, ""));
  EXPECT_EQ(speechFailureOf(errors::make("other")), nullptr);
}

}  // namespace
}  // namespace kandro::speech
