// What the open chat lets the user do, decided from the chat's kind, group
// state and role each time it is asked: selecting, writing and reacting, the
// channel management test, the selection test of a forwarded batch, whether
// the bottom bar may be shown at all, which bar it is, and what the area
// under the message list holds.
//
// Thread safety: pure functions over values; callable from any thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/chat.h"
#include "app/store/uuid.h"

namespace kandro::chat {

// The fields of a stored chat that the tests read.
struct ChatTraits {
  store::ChatKind kind = store::ChatKind::direct;
  std::optional<std::string> groupState;
  std::optional<std::string> groupRole;
  // `Chat::canSend()` of the stored chat.
  bool canSend = true;

  static ChatTraits of(const store::Chat& chat);
};

// Messages can be selected in a direct chat or a group, never in a channel.
bool selectable(const ChatTraits& chat);
// A direct chat, or a group that is still live.
bool writable(const ChatTraits& chat);
// `writable`, or a channel that is still live (whatever the user's role).
bool reactable(const ChatTraits& chat);
// The user is "owner" or "admin" (exactly) of a live channel.
bool managesChannel(const ChatTraits& chat);

// Whether toggling a forwarded batch deselects it: every id of the batch is
// selected (an empty batch counts as selected).
bool batchSelected(const std::set<store::Uuid>& selection, const std::vector<store::Uuid>& batch);
// Whether a row of the list counts as selected: a message when its id is
// selected; a batch when it holds at least one message and all are selected.
bool entrySelected(const std::set<store::Uuid>& selection, const std::vector<store::Uuid>& ids);

// Whether the bottom bar may be shown at all. A direct chat always; a room
// only when the user may post, a client exists and the service supports
// groups (`groupsSupported` is asked last, and only then).
template <typename GroupsSupported>
bool composerAllowed(const ChatTraits& chat, bool hasClient, GroupsSupported&& groupsSupported) {
  if (chat.kind == store::ChatKind::direct) return true;
  if (!chat.canSend) return false;
  if (!hasClient) return false;
  return groupsSupported();
}

// The encryption states compared by the screen, exactly and case-sensitively.
inline constexpr const char* kDeviceNeedsLink = "needs_link";
inline constexpr const char* kPeerEncrypted = "encrypted";
inline constexpr const char* kPeerGone = "gone";

// The peer's entry in the table of peer encryption states, for a direct chat
// only; none for rooms and for peers without an entry.
std::optional<std::string> peerEncryptionState(
    const ChatTraits& chat, const std::string& peerId,
    const std::map<std::string, std::string>& peerStates);
// This device still has to be linked while the peer encrypts.
bool needsDeviceLink(const std::string& deviceState, const std::optional<std::string>& peerState);

enum class BottomBar { composer, unblock, linkDevice, peerKeysGone };

// The bar under the list of a chat whose bottom area shows one. Rooms always
// get the composer; a direct chat is tested for a blocked peer first, then
// for a device link, then for the peer's keys being gone.
BottomBar bottomBar(const ChatTraits& chat, bool peerBlocked, const std::string& deviceState,
                    const std::optional<std::string>& peerState);

enum class BottomArea { bar, deletedAccount, closedRoom, none };

struct BottomAreaInputs {
  bool isSelecting = false;
  bool composerAllowed = false;
  // The chat is direct and its peer's account is deleted.
  bool peerDeleted = false;
  std::optional<std::string> groupState;
};

// What sits under the list: the bar (or the deleted-account line in its
// place) while not selecting and allowed; otherwise the notice of a closed
// room when the chat has a group state; otherwise nothing. The connection
// plays no part: while it is down the composer stays, and what is written
// waits for it.
BottomArea bottomArea(const BottomAreaInputs& in);

// The text forms used by the screen's QML.
const char* rawValue(BottomBar bar);
const char* rawValue(BottomArea area);

}  // namespace kandro::chat
