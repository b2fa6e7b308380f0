#include "app/chat/detail/chat_capabilities.h"

namespace kandro::chat {

using store::ChatKind;

ChatTraits ChatTraits::of(const store::Chat& chat) {
  return ChatTraits{chat.kind(), chat.groupState(), chat.groupRole(), chat.canSend()};
}

bool selectable(const ChatTraits& chat) {
  return chat.kind == ChatKind::direct || chat.kind == ChatKind::group;
}

bool writable(const ChatTraits& chat) {
  switch (chat.kind) {
    case ChatKind::direct:
      return true;
    case ChatKind::channel:
      return false;
    case ChatKind::group:
      return !chat.groupState.has_value();
  }
  return false;
}

bool reactable(const ChatTraits& chat) {
  if (writable(chat)) return true;
  return chat.kind == ChatKind::channel && !chat.groupState.has_value();
}

bool managesChannel(const ChatTraits& chat) {
  if (chat.kind != ChatKind::channel) return false;
  if (chat.groupState) return false;
  return chat.groupRole == "owner" || chat.groupRole == "admin";
}

bool batchSelected(const std::set<store::Uuid>& selection, const std::vector<store::Uuid>& batch) {
  if (selection.size() < batch.size()) return false;
  for (const auto& id : batch) {
    if (!selection.contains(id)) return false;
  }
  return true;
}

bool entrySelected(const std::set<store::Uuid>& selection, const std::vector<store::Uuid>& ids) {
  if (ids.empty() || selection.empty()) return false;
  return batchSelected(selection, ids);
}

std::optional<std::string> peerEncryptionState(
    const ChatTraits& chat, const std::string& peerId,
    const std::map<std::string, std::string>& peerStates) {
  if (chat.kind != ChatKind::direct) return std::nullopt;
  auto it = peerStates.find(peerId);
  if (it == peerStates.end()) return std::nullopt;
  return it->second;
}

bool needsDeviceLink(const std::string& deviceState, const std::optional<std::string>& peerState) {
  return deviceState == kDeviceNeedsLink && peerState == kPeerEncrypted;
}

BottomBar bottomBar(const ChatTraits& chat, bool peerBlocked, const std::string& deviceState,
                    const std::optional<std::string>& peerState) {
  if (chat.kind != ChatKind::direct) return BottomBar::composer;
  if (peerBlocked) return BottomBar::unblock;
  if (needsDeviceLink(deviceState, peerState)) return BottomBar::linkDevice;
  if (peerState == kPeerGone) return BottomBar::peerKeysGone;
  return BottomBar::composer;
}

BottomArea bottomArea(const BottomAreaInputs& in) {
  if (!in.isSelecting && in.composerAllowed) {
    return in.peerDeleted ? BottomArea::deletedAccount : BottomArea::bar;
  }
  if (in.groupState) return BottomArea::closedRoom;
  return BottomArea::none;
}

const char* rawValue(BottomBar bar) {
  switch (bar) {
    case BottomBar::composer:
      return "composer";
    case BottomBar::unblock:
      return "unblock";
    case BottomBar::linkDevice:
      return "linkDevice";
    case BottomBar::peerKeysGone:
      return "peerKeysGone";
  }
  return "composer";
}

const char* rawValue(BottomArea area) {
  switch (area) {
    case BottomArea::bar:
      return "bar";
    case BottomArea::deletedAccount:
      return "deletedAccount";
    case BottomArea::closedRoom:
      return "closedRoom";
    case BottomArea::none:
      return "none";
  }
  return "none";
}

}  // namespace kandro::chat
