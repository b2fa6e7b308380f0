#include "app/chat/polls/poll_rules.h"

#include "app/chat/polls/poll_card_rules.h"
#include "app/chat/polls/poll_maps.h"
#include "app/texts/localized.h"

namespace kandro::chat {
namespace {

PollMarks marksOf(const QVariantList& list) {
  PollMarks marks;
  for (const QVariant& v : list) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) marks.insert(n);
  }
  return marks;
}

QVariantList marksList(const PollMarks& marks) {
  QVariantList list;
  for (std::int64_t m : marks) list.append(static_cast<qlonglong>(m));
  return list;
}

QString toneName(PollTone tone) {
  switch (tone) {
    case PollTone::accent:
      return QStringLiteral("accent");
    case PollTone::green:
      return QStringLiteral("green");
    case PollTone::red:
      return QStringLiteral("red");
    case PollTone::secondary:
      break;
  }
  return QStringLiteral("secondary");
}

QString percentText(int percent) {
  QString text = localizedWith("%lld%%", QString::number(percent));
  return text.replace(QLatin1String("%%"), QLatin1String("%"));
}

}  // namespace

PollRules* PollRules::create(QQmlEngine*, QJSEngine*) { return new PollRules; }

QVariantMap PollRules::card(const QVariantMap& stateMap, bool takesVotes,
                            const QVariantList& markedList) const {
  const std::optional<store::PollState> state = pollStateOf(stateMap);
  if (!state) return {};
  const PollCardFacts facts = pollCardFacts(*state, takesVotes);
  const PollMarks marked = marksOf(markedList);
  QVariantList options;
  for (std::size_t i = 0; i < state->poll.options.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const PollMarker marker = pollMarker(*state, facts, marked, index);
    const std::int64_t count = state->votes[i];
    options.append(QVariantMap{
        {"text", QString::fromStdString(state->poll.options[i])},
        {"symbol", QString::fromLatin1(marker.symbol)},
        {"tone", toneName(marker.tone)},
        {"percent",
         facts.resultsVisible ? percentText(pollPercentage(count, facts.total)) : QString()},
        {"share", facts.resultsVisible ? pollShare(count, facts.total) : 0.0},
        {"enabled", pollOptionEnabled(*state, facts, takesVotes, index)}});
  }
  const auto& quiz = state->poll.quiz;
  const bool explained = facts.answeredQuiz && quiz->explanation && !quiz->explanation->empty();
  return {
      {"kind", localized(quiz ? "Quiz" : "Poll")},
      {"question", QString::fromStdString(state->poll.question)},
      {"options", options},
      {"marking", facts.marking},
      {"answerEnabled", facts.marking && !marked.empty()},
      {"explanation", explained ? QString::fromStdString(*quiz->explanation) : QString()},
      {"total", facts.resultsVisible ? localizedWith("Votes: %lld", QString::number(facts.total))
                                     : QString()}};
}

QVariantMap PollRules::tap(const QVariantMap& stateMap, bool takesVotes,
                           const QVariantList& markedList, int index) const {
  const std::optional<store::PollState> state = pollStateOf(stateMap);
  if (!state) return {{"marked", markedList}, {"action", QVariant()}};
  const PollTap tapped = pollTap(*state, takesVotes, marksOf(markedList), index);
  return {{"marked", marksList(tapped.marked)},
          {"action", tapped.action ? QVariant(pollActionMap(*tapped.action)) : QVariant()}};
}

QVariant PollRules::answer(bool takesVotes, const QVariantList& marked) const {
  const std::optional<store::PollAction> action = pollAnswer(takesVotes, marksOf(marked));
  return action ? QVariant(pollActionMap(*action)) : QVariant();
}

QString PollRules::answerTitle() const { return localized("Answer"); }

}  // namespace kandro::chat
