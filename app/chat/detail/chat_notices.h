// The notices of the open chat: the line that replaces the composer of a
// group or channel the user no longer takes part in (with the offer to join a
// left public channel again), and the two notices above the message list of
// a direct chat (an unknown sender, changed encryption keys).
//
// Thread safety: pure functions over values; callable from any thread.
#pragma once

#include <optional>
#include <set>
#include <string>

#include <QString>

#include "app/store/chat.h"

namespace kandro::chat {

// "This channel was deleted", "This group was deleted", "You are no longer
// in this channel" or "You are no longer in this group": only "deleted"
// (exactly) reads as deleted; every kind but a channel reads as a group.
QString closedRoomText(store::ChatKind kind, const std::string& groupState);

// "Join" is offered only for a channel the user left ("left" exactly) whose
// access is "public" exactly.
bool rejoinOffered(store::ChatKind kind, const std::optional<std::string>& groupState,
                   const std::optional<std::string>& groupAccess);

struct UnknownSenderInputs {
  store::ChatKind kind = store::ChatKind::direct;
  // The chat is linked to a contact.
  bool hasContact = false;
  bool connected = false;
  // The screen's flag; "Later" clears it.
  bool showUnknownSenderBanner = true;
  // The peer's account is known to be deleted.
  bool peerDeleted = false;
};

// A direct chat without a contact, while connected, until "Later" and while
// the peer's account is not known to be deleted.
bool unknownSenderBannerShown(const UnknownSenderInputs& in);

// A direct chat whose peer is among the peers whose keys changed.
bool keysChangedShown(store::ChatKind kind, const std::string& peer,
                      const std::set<std::string>& changedPeers);

}  // namespace kandro::chat
