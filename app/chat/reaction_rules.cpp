#include "app/chat/reaction_rules.h"

#include "app/text/emoji.h"

namespace kandro::chat {

bool isSingleReactionEmoji(const std::string& text) { return text::isSingleEmoji(text); }

}  // namespace kandro::chat
