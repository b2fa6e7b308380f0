// Reactions: which emoji texts a user may react with, and the fold of stored
// reaction events into per-message chips.
//
// Thread safety: pure functions, safe from any thread; the events must be read
// on the store's (main) thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/history/row_folds.h"
#include "app/store/message_event.h"
#include "app/store/row_types.h"

namespace kandro::chat {

// Folds the "reaction" events into each message's chips (see row_folds.h);
// the message rows and the reaction toggle use the one fold.
using rowfold::reactionSummaries;

// One emoji, as `text::isSingleEmoji` tests it: exactly one user-perceived
// character of at most 32 UTF-8 bytes whose scalars have the Unicode property
// Emoji (or are U+200D, U+FE0F, U+20E3, tag characters), at least one of
// which has emoji presentation (or is U+FE0F).
bool isSingleReactionEmoji(const std::string& text);

}  // namespace kandro::chat
