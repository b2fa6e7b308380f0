// The poll editor's form: byte limits, the poll it hands over, starting
// values and the right answers across deletions.
#include "app/chat/polls/poll_form.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat {
namespace {

PollForm validPoll() {
  PollForm f = pollFormFor(std::nullopt);
  f.question = "Lunch?";
  f.options = {"pizza", "soup"};
  return f;
}

PollForm quizOf(int options, std::set<std::int64_t> correct) {
  PollForm f = validPoll();
  f.options.clear();
  for (int i = 0; i < options; ++i) f.options.append(QString("answer %1").arg(i));
  f.quiz = true;
  f.correct = std::move(correct);
  return f;
}

QString repeated(const char* piece, int times) { return QString::fromUtf8(piece).repeated(times); }

TEST(PollForm, ValidityKeepsTheByteLimitsAfterTrimming) {
  struct Case {
    const char* name;
    void (*change)(PollForm&);
    bool valid;
  };
  const std::array<Case, 17> cases{{
      {"a plain poll", [](PollForm&) {}, true},
      {"question of 300 bytes", [](PollForm& f) { f.question = repeated("a", 300); }, true},
      {"question of 301 bytes", [](PollForm& f) { f.question = repeated("a", 301); }, false},
      {"100 three-byte characters are 300 bytes",
       [](PollForm& f) { f.question = repeated("\u20ac", 100); }, true},
      {"101 three-byte characters", [](PollForm& f) { f.question = repeated("\u20ac", 101); },
       false},
      {"white space around the question does not count",
       [](PollForm& f) { f.question = "  \n" + repeated("a", 300) + "\t \n"; }, true},
      {"a blank question", [](PollForm& f) { f.question = " \n "; }, false},
      {"option of 100 bytes", [](PollForm& f) { f.options[1] = repeated("b", 100); }, true},
      {"option of 101 bytes", [](PollForm& f) { f.options[1] = repeated("b", 101); }, false},
      {"a blank option is not dropped", [](PollForm& f) { f.options.append("  "); }, false},
      {"one option", [](PollForm& f) { f.options.removeLast(); }, false},
      {"ten options",
       [](PollForm& f) {
         while (f.options.size() < 10) f.options.append("more");
       },
       true},
      {"eleven options",
       [](PollForm& f) {
         while (f.options.size() < 11) f.options.append("more");
       },
       false},
      {"quiz without a right answer", [](PollForm& f) { f.quiz = true; }, false},
      {"quiz whose right answer is past the options",
       [](PollForm& f) {
         f.quiz = true;
         f.correct = {2};
       },
       false},
      {"quiz explanation of 501 bytes",
       [](PollForm& f) {
         f.quiz = true;
         f.correct = {0};
         f.explanation = repeated("e", 501);
       },
       false},
      {"a long explanation counts for nothing without a quiz",
       [](PollForm& f) {
         f.correct = {};
         f.explanation = repeated("e", 900);
       },
       true},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollForm f = validPoll();
    c.change(f);
    EXPECT_EQ(pollFormValid(f), c.valid);
  }
  PollForm quiz = quizOf(2, {1});
  quiz.explanation = repeated("e", 500);
  EXPECT_TRUE(pollFormValid(quiz)) << "an explanation of 500 bytes passes";
}

TEST(PollForm, DeletingOptionsKeepsEachRightAnswerWithItsOption) {
  struct Case {
    const char* name;
    int options;
    std::set<std::int64_t> correct;
    std::set<std::int64_t> deleted;
    bool done;
    int optionsLeft;
    std::set<std::int64_t> correctLeft;
  };
  const std::array<Case, 6> cases{{
      {"right 0, 2, 3, delete 1", 4, {0, 2, 3}, {1}, true, 3, {0, 1, 2}},
      {"deleting the only right answer leaves none", 3, {1}, {1}, true, 2, {}},
      {"two deleted below a right answer", 5, {4}, {0, 2}, true, 3, {2}},
      {"one of exactly two is ignored", 2, {1}, {0}, false, 2, {1}},
      {"two of three at once is ignored as a whole", 3, {0}, {1, 2}, false, 3, {0}},
      {"one of three leaves two", 3, {2}, {0}, true, 2, {1}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PollForm f = quizOf(c.options, c.correct);
    const QStringList before = f.options;
    EXPECT_EQ(deletePollOptions(f, c.deleted), c.done);
    EXPECT_EQ(f.options.size(), c.optionsLeft);
    EXPECT_EQ(f.correct, c.correctLeft);
    for (std::int64_t kept : f.correct) {
      EXPECT_TRUE(before.indexOf(f.options[kept]) >= 0);
    }
  }
  PollForm f = quizOf(4, {0, 2, 3});
  ASSERT_TRUE(deletePollOptions(f, {1}));
  EXPECT_EQ(f.options, (QStringList{"answer 0", "answer 2", "answer 3"}));
  PollForm lost = quizOf(3, {1});
  ASSERT_TRUE(deletePollOptions(lost, {1}));
  EXPECT_FALSE(pollFormValid(lost)) << "Done waits until another right answer is marked";
}

TEST(PollForm, MakePollTrimsAndWritesOnlyTheFlagsThatAreOn) {
  PollForm f = validPoll();
  f.question = "  Lunch?\n";
  f.options = {" pizza ", "\nsoup"};
  f.multiple = true;
  store::PollPayload p = makePoll(f, false);
  EXPECT_EQ(p.question, "Lunch?");
  EXPECT_EQ(p.options, (std::vector<std::string>{"pizza", "soup"}));
  EXPECT_EQ(p.multiple, true);
  EXPECT_FALSE(p.open.has_value()) << "no anonymity question, no open";
  EXPECT_FALSE(p.quiz.has_value());

  f.multiple = false;
  EXPECT_FALSE(makePoll(f, false).multiple.has_value()) << "multiple is never false";

  f.anonymous = false;
  EXPECT_EQ(makePoll(f, true).open, true);
  EXPECT_FALSE(makePoll(f, false).open.has_value());
  f.anonymous = true;
  EXPECT_FALSE(makePoll(f, true).open.has_value()) << "open is never false";

  PollForm quiz = quizOf(4, {});
  quiz.multiple = true;
  toggleCorrect(quiz, 3);
  toggleCorrect(quiz, 0);
  toggleCorrect(quiz, 2);
  toggleCorrect(quiz, 2);
  quiz.explanation = " \n\t ";
  const store::PollPayload q = makePoll(quiz, false);
  EXPECT_FALSE(q.multiple.has_value()) << "a quiz never has multiple";
  ASSERT_TRUE(q.quiz.has_value());
  EXPECT_EQ(q.quiz->correct, (std::vector<std::int64_t>{0, 3})) << "marked 3 then 0";
  EXPECT_FALSE(q.quiz->explanation.has_value()) << "a blank explanation is none";
  quiz.explanation = " Because. ";
  EXPECT_EQ(makePoll(quiz, false).quiz->explanation, "Because.");

  PollForm off = quizOf(2, {1});
  off.explanation = "kept";
  off.quiz = false;
  EXPECT_TRUE(pollFormValid(off));
  EXPECT_FALSE(makePoll(off, false).quiz.has_value()) << "marks wait while the quiz is off";
  off.quiz = true;
  EXPECT_EQ(makePoll(off, false).quiz->explanation, "kept");
}

TEST(PollForm, StartsFromTheAttachedPollAndGivesItBackUnchanged) {
  const PollForm fresh = pollFormFor(std::nullopt);
  EXPECT_EQ(fresh.question, "");
  EXPECT_EQ(fresh.options, (QStringList{"", ""}));
  EXPECT_FALSE(fresh.multiple || fresh.quiz);
  EXPECT_TRUE(fresh.correct.empty());
  EXPECT_TRUE(fresh.anonymous);
  EXPECT_FALSE(pollFormValid(fresh));

  const std::array<store::PollPayload, 4> polls{{
      {"Open?", {"yes", "no"}, std::nullopt, std::nullopt, true},
      {"Anonymous?", {"yes", "no"}, std::nullopt, std::nullopt, std::nullopt},
      {"Several?", {"a", "b", "c"}, true, std::nullopt, std::nullopt},
      {"Quiz?", {"a", "b", "c"}, std::nullopt, store::PollQuiz{{0, 2}, "Why."}, true},
  }};
  for (const store::PollPayload& poll : polls) {
    SCOPED_TRACE(poll.question);
    const PollForm form = pollFormFor(poll);
    EXPECT_EQ(form.anonymous, !poll.open.has_value());
    EXPECT_EQ(makePoll(form, true), poll) << "Done without changes";
  }
}

}  // namespace
}  // namespace kandro::chat
