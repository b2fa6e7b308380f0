#include "app/chat/polls/poll_form.h"

#include <algorithm>
#include <iterator>

namespace kandro::chat {
namespace {

bool bytesWithin(const QString& text, int least, int most) {
  const int bytes = trimmedUtf8Bytes(text);
  return bytes >= least && bytes <= most;
}

std::string trimmedStd(const QString& text) { return text.trimmed().toStdString(); }

}  // namespace

int trimmedUtf8Bytes(const QString& text) {
  return static_cast<int>(text.trimmed().toUtf8().size());
}

PollForm pollFormFor(const std::optional<store::PollPayload>& poll) {
  PollForm form;
  if (!poll) {
    form.options = {QString(), QString()};
    return form;
  }
  form.question = QString::fromStdString(poll->question);
  for (const std::string& option : poll->options)
    form.options.append(QString::fromStdString(option));
  form.multiple = poll->multiple.value_or(false);
  form.quiz = poll->quiz.has_value();
  if (poll->quiz) {
    form.correct.insert(poll->quiz->correct.begin(), poll->quiz->correct.end());
    form.explanation = QString::fromStdString(poll->quiz->explanation.value_or(std::string()));
  }
  form.anonymous = !poll->open.value_or(false);
  return form;
}

bool pollFormValid(const PollForm& form) {
  if (!bytesWithin(form.question, 1, PollLimits::questionBytes)) return false;
  if (form.options.size() < PollLimits::minOptions ||
      form.options.size() > PollLimits::maxOptions) {
    return false;
  }
  for (const QString& option : form.options) {
    if (!bytesWithin(option, 1, PollLimits::optionBytes)) return false;
  }
  if (!form.quiz) return true;
  if (form.correct.empty()) return false;
  const bool inRange = std::all_of(form.correct.begin(), form.correct.end(), [&](std::int64_t i) {
    return i >= 0 && i < form.options.size();
  });
  return inRange && trimmedUtf8Bytes(form.explanation) <= PollLimits::explanationBytes;
}

store::PollPayload makePoll(const PollForm& form, bool asksAnonymity) {
  store::PollPayload poll;
  poll.question = trimmedStd(form.question);
  for (const QString& option : form.options) poll.options.push_back(trimmedStd(option));
  if (!form.quiz && form.multiple) poll.multiple = true;
  if (form.quiz) {
    store::PollQuiz quiz;
    quiz.correct.assign(form.correct.begin(), form.correct.end());
    if (const std::string explanation = trimmedStd(form.explanation); !explanation.empty()) {
      quiz.explanation = explanation;
    }
    poll.quiz = std::move(quiz);
  }
  if (asksAnonymity && !form.anonymous) poll.open = true;
  return poll;
}

void toggleCorrect(PollForm& form, std::int64_t index) {
  if (!form.correct.erase(index)) form.correct.insert(index);
}

bool deletePollOptions(PollForm& form, const std::set<std::int64_t>& offsets) {
  std::set<std::int64_t> doomed;
  std::copy_if(offsets.begin(), offsets.end(), std::inserter(doomed, doomed.end()),
               [&](std::int64_t i) { return i >= 0 && i < form.options.size(); });
  if (form.options.size() - static_cast<qsizetype>(doomed.size()) < PollLimits::minOptions) {
    return false;
  }
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    form.options.removeAt(static_cast<qsizetype>(*it));
  }
  std::set<std::int64_t> kept;
  for (std::int64_t c : form.correct) {
    if (doomed.contains(c)) continue;
    const auto below = std::distance(doomed.begin(), doomed.lower_bound(c));
    kept.insert(c - below);
  }
  form.correct = std::move(kept);
  return true;
}

}  // namespace kandro::chat
