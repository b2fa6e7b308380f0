#include "app/chat/polls/poll_maps.h"

#include <set>

#include <QStringList>
#include <QVariantList>

namespace kandro::chat {
namespace {

QVariantList intList(const auto& values) {
  QVariantList list;
  for (std::int64_t v : values) list.append(static_cast<qlonglong>(v));
  return list;
}

std::optional<std::int64_t> intOf(const QVariant& v) {
  bool ok = false;
  const qlonglong n = v.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<bool> flagOf(const QVariantMap& map, const char* key) {
  const auto it = map.constFind(QLatin1String(key));
  if (it == map.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
  return it->toBool();
}

}  // namespace

QVariantMap pollStateMap(const store::PollState& state) {
  const store::PollPayload& poll = state.poll;
  QStringList options;
  for (const std::string& o : poll.options) options.append(QString::fromStdString(o));
  QVariantMap map{{"question", QString::fromStdString(poll.question)},
                  {"options", options},
                  {"votes", intList(state.votes)},
                  {"mine", intList(state.mine)},
                  {"seesResults", state.seesResults}};
  if (poll.multiple) map.insert("multiple", *poll.multiple);
  if (poll.open) map.insert("open", *poll.open);
  if (poll.quiz) {
    QVariantMap quiz{{"correct", intList(poll.quiz->correct)}};
    if (poll.quiz->explanation) {
      quiz.insert("explanation", QString::fromStdString(*poll.quiz->explanation));
    }
    map.insert("quiz", quiz);
  }
  return map;
}

std::optional<store::PollState> pollStateOf(const QVariantMap& map) {
  store::PollState state;
  const QStringList options = map.value("options").toStringList();
  if (!map.contains("question") || options.isEmpty()) return std::nullopt;
  state.poll.question = map.value("question").toString().toStdString();
  for (const QString& o : options) state.poll.options.push_back(o.toStdString());
  state.poll.multiple = flagOf(map, "multiple");
  state.poll.open = flagOf(map, "open");
  if (const QVariant quiz = map.value("quiz"); quiz.isValid() && !quiz.isNull()) {
    const QVariantMap q = quiz.toMap();
    store::PollQuiz parsed;
    for (const QVariant& c : q.value("correct").toList()) {
      if (auto n = intOf(c)) parsed.correct.push_back(*n);
    }
    if (q.contains("explanation")) {
      parsed.explanation = q.value("explanation").toString().toStdString();
    }
    state.poll.quiz = std::move(parsed);
  }
  const QVariantList votes = map.value("votes").toList();
  for (qsizetype i = 0; i < options.size(); ++i) {
    const auto n = i < votes.size() ? intOf(votes[i]) : std::nullopt;
    state.votes.push_back(n && *n > 0 ? *n : 0);
  }
  for (const QVariant& m : map.value("mine").toList()) {
    if (auto n = intOf(m)) state.mine.insert(*n);
  }
  state.seesResults = map.value("seesResults").toBool();
  return state;
}

std::optional<store::PollPayload> pollPayloadOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  auto state = pollStateOf(value.toMap());
  if (!state) return std::nullopt;
  return std::move(state->poll);
}

QVariantMap pollActionMap(const store::PollAction& action) {
  if (const auto* vote = std::get_if<store::PollVote>(&action)) {
    return {{"kind", QStringLiteral("vote")},
            {"option", static_cast<qlonglong>(vote->option)},
            {"remove", vote->remove}};
  }
  return {{"kind", QStringLiteral("answer")},
          {"options", intList(std::get<store::PollAnswer>(action))}};
}

std::optional<store::PollAction> pollActionOf(const QVariantMap& map) {
  const QString kind = map.value("kind").toString();
  if (kind == QLatin1String("vote")) {
    const auto option = intOf(map.value("option"));
    if (!option) return std::nullopt;
    return store::PollAction{store::PollVote{*option, map.value("remove").toBool()}};
  }
  if (kind == QLatin1String("answer")) {
    std::set<std::int64_t> options;
    for (const QVariant& o : map.value("options").toList()) {
      if (auto n = intOf(o)) options.insert(*n);
    }
    if (options.empty()) return std::nullopt;
    return store::PollAction{store::PollAnswer(options.begin(), options.end())};
  }
  return std::nullopt;
}

}  // namespace kandro::chat
