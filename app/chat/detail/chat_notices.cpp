#include "app/chat/detail/chat_notices.h"

#include "app/texts/localized.h"

namespace kandro::chat {

using store::ChatKind;

QString closedRoomText(ChatKind kind, const std::string& groupState) {
  const bool channel = kind == ChatKind::channel;
  if (groupState == "deleted") {
    return channel ? localized("This channel was deleted") : localized("This group was deleted");
  }
  return channel ? localized("You are no longer in this channel")
                 : localized("You are no longer in this group");
}

bool rejoinOffered(ChatKind kind, const std::optional<std::string>& groupState,
                   const std::optional<std::string>& groupAccess) {
  return groupState == "left" && kind == ChatKind::channel && groupAccess == "public";
}

bool unknownSenderBannerShown(const UnknownSenderInputs& in) {
  return in.kind == ChatKind::direct && !in.hasContact && in.connected &&
         in.showUnknownSenderBanner && !in.peerDeleted;
}

bool keysChangedShown(ChatKind kind, const std::string& peer,
                      const std::set<std::string>& changedPeers) {
  return kind == ChatKind::direct && changedPeers.contains(peer);
}

}  // namespace kandro::chat
