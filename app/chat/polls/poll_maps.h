// The QML forms of a poll card's state and actions.
//
// State map: question, options (texts), multiple (only when the poll sets
// it), quiz (only for a quiz: {correct: [indexes], explanation (only when
// set)}), open (only when set), votes (one count per option), mine (own
// indexes, ascending) and seesResults.
// Action map: {kind: "vote", option, remove} or {kind: "answer", options}.
//
// Thread safety: pure functions; the Qt values belong to the calling thread.
#pragma once

#include <optional>

#include <QVariant>
#include <QVariantMap>

#include "app/store/row_types.h"

namespace kandro::chat {

QVariantMap pollStateMap(const store::PollState& state);
// None for a map without a question or options; counts that are missing,
// not numbers or below 0 read as 0, one per option.
std::optional<store::PollState> pollStateOf(const QVariantMap& map);

// The poll of a state map held in a QVariant; none for null, an invalid
// value or a map that `pollStateOf` refuses.
std::optional<store::PollPayload> pollPayloadOf(const QVariant& value);

QVariantMap pollActionMap(const store::PollAction& action);
// None for an unknown kind, a vote without an option, or an empty answer;
// an answer's options come out ascending and once each.
std::optional<store::PollAction> pollActionOf(const QVariantMap& map);

}  // namespace kandro::chat
