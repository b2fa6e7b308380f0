// The poll being written in the poll editor: its starting values, the limits
// a poll must keep before it may be handed over, the poll built from it, and
// the right-answer bookkeeping when options are marked or deleted. Lengths
// are UTF-8 bytes of the texts trimmed at both ends, the units the service
// counts in.
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/store/row_types.h"

namespace kandro::chat {

struct PollLimits {
  static constexpr int questionBytes = 300;
  static constexpr int minOptions = 2;
  static constexpr int maxOptions = 10;
  static constexpr int optionBytes = 100;
  static constexpr int explanationBytes = 500;
};

// The editor's fields as typed. While `quiz` is off, `correct` and
// `explanation` are kept for when it comes back on but count for nothing;
// while it is on, `multiple` is kept but ignored.
struct PollForm {
  QString question;
  QStringList options;
  bool multiple = false;
  bool quiz = false;
  std::set<std::int64_t> correct;
  QString explanation;
  bool anonymous = true;
  friend bool operator==(const PollForm&, const PollForm&) = default;
};

// UTF-8 bytes of `text` without white space and line breaks at either end.
int trimmedUtf8Bytes(const QString& text);

// What the editor starts from: the attached poll's values, or an empty
// question, two empty options, everything off and anonymous voting on.
PollForm pollFormFor(const std::optional<store::PollPayload>& poll);

// Whether "Done" may hand the poll over: a question of 1 to 300 bytes, 2 to
// 10 options of 1 to 100 bytes each (a blank option blocks it), and for a
// quiz at least one right answer, all among the options, and an explanation
// of at most 500 bytes.
bool pollFormValid(const PollForm& form);

// The poll handed over: texts trimmed; `multiple` only as true and never for
// a quiz; a quiz's right answers ascending and its explanation only when not
// blank; `open` only as true, when the editor asks about anonymity and
// anonymous voting is off.
store::PollPayload makePoll(const PollForm& form, bool asksAnonymity);

// Marks or unmarks `index` as a right answer.
void toggleCorrect(PollForm& form, std::int64_t index);

// Deletes the options at `offsets` unless fewer than two would remain (then
// nothing changes and false comes back). Right answers stay with their
// options: deleted ones go, later ones move down.
bool deletePollOptions(PollForm& form, const std::set<std::int64_t>& offsets);

}  // namespace kandro::chat
