#include "app/chat/polls/post_rules.h"

#include <set>

#include "app/chat/polls/poll_form.h"
#include "app/chat/polls/poll_maps.h"
#include "app/chat/polls/post_composer_limits.h"

namespace kandro::chat {
namespace {

std::set<std::int64_t> indexesOf(const QVariantList& list) {
  std::set<std::int64_t> indexes;
  for (const QVariant& v : list) {
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) indexes.insert(n);
  }
  return indexes;
}

QVariantList indexList(const std::set<std::int64_t>& indexes) {
  QVariantList list;
  for (std::int64_t i : indexes) list.append(static_cast<qlonglong>(i));
  return list;
}

PollForm formOf(const QVariantMap& map) {
  PollForm form;
  form.question = map.value("question").toString();
  form.options = map.value("options").toStringList();
  form.multiple = map.value("multiple").toBool();
  form.quiz = map.value("quiz").toBool();
  form.correct = indexesOf(map.value("correct").toList());
  form.explanation = map.value("explanation").toString();
  form.anonymous = map.value("anonymous", true).toBool();
  return form;
}

QVariantMap formMap(const PollForm& form) {
  return {{"question", form.question},          {"options", form.options},
          {"multiple", form.multiple},          {"quiz", form.quiz},
          {"correct", indexList(form.correct)}, {"explanation", form.explanation},
          {"anonymous", form.anonymous}};
}

store::PollState unvoted(store::PollPayload poll) {
  store::PollState state;
  state.votes.assign(poll.options.size(), 0);
  state.poll = std::move(poll);
  return state;
}

}  // namespace

PostRules* PostRules::create(QQmlEngine*, QJSEngine*) { return new PostRules; }

QVariantMap PostRules::formFor(const QVariant& poll) const {
  return formMap(pollFormFor(pollPayloadOf(poll)));
}

bool PostRules::formValid(const QVariantMap& form) const { return pollFormValid(formOf(form)); }

QVariantMap PostRules::makePoll(const QVariantMap& form, bool asksAnonymity) const {
  return pollStateMap(unvoted(chat::makePoll(formOf(form), asksAnonymity)));
}

QVariantList PostRules::toggledCorrect(const QVariantMap& form, int index) const {
  PollForm f = formOf(form);
  toggleCorrect(f, index);
  return indexList(f.correct);
}

QVariant PostRules::afterDeleting(const QVariantMap& form, const QVariantList& offsets) const {
  PollForm f = formOf(form);
  if (!deletePollOptions(f, indexesOf(offsets))) return {};
  return QVariantMap{{"options", f.options}, {"correct", indexList(f.correct)}};
}

bool PostRules::canAddOption(int count) const { return count < PollLimits::maxOptions; }

QVariantMap PostRules::counter(const QString& text) const {
  const PostCounter c = postCounter(text);
  return {{"shown", c.shown}, {"left", c.left}, {"over", c.over}};
}

bool PostRules::canAddMedia(int fileCount, bool isPost, bool hasPoll) const {
  return chat::canAddMedia(fileCount, isPost, hasPoll);
}

bool PostRules::canPreview(const QString& text, int fileCount, bool hasPoll) const {
  return chat::canPreview(text, fileCount, hasPoll);
}

bool PostRules::offersPoll(bool pollsAllowed, bool isPost, int fileCount) const {
  return chat::offersPoll(pollsAllowed, isPost, fileCount);
}

QVariantMap PostRules::previewState(const QVariant& poll) const {
  auto payload = pollPayloadOf(poll);
  return payload ? pollStateMap(unvoted(std::move(*payload))) : QVariantMap{};
}

}  // namespace kandro::chat
