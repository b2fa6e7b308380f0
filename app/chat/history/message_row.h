// One stored message to one row: the conversion shared by the direct-chat,
// room and media paths of `ChatMessageList`.
//
// Thread safety: reads the store's live models; main thread only.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "app/chat/history/message_list_builder.h"
#include "app/chat/history/row_folds.h"

namespace kandro::chat::rowbuild {

// What a row needs besides its stored message, gathered once per call.
struct RowInputs {
  const ChatMessageList& list;
  const rowfold::ReactionMap& reactions;
  // Wire ids of media that the own user has played.
  const std::set<std::string>& playedByMe;
  store::Date now;
};

store::UIChatMessage row(const store::KandroChatMessage& m, const RowInputs& in,
                         std::optional<store::DeliveryMark> mark);

// The row that stands in for a message that moderation hides.
store::UIChatMessage moderationRow(const store::KandroChatMessage& m, const ChatMessageList& list);

std::string tsText(const ChatMessageList& list, store::Date date);
store::Date currentTime(const ChatMessageList& list);

}  // namespace kandro::chat::rowbuild
