// The chat frames of the system dispatch: room lists and updates, typing,
// user search results and room deletions handed to their listeners as copies;
// presence answers; the service's delete and clear commands (deduplicated by
// command id); push registration results. Every listener runs on a background
// task, never on the reading task.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/client.h"
#include "sdk/client/core/frame_copy.h"

namespace kandro::client {

namespace log = kandro::logger;

void Client::dispatchChatFrame(const frame::Frame& f) {
  const HookSlot<void(const frame::Frame&)>* slot = nullptr;
  const char* name = nullptr;
  switch (f.Type) {
    case frame::FrameRoomList:
      slot = &hooks_.onRoomList, name = "onRoomList";
      break;
    case frame::FrameRoomUpdate:
      slot = &hooks_.onRoomUpdate, name = "onRoomUpdate";
      break;
    case frame::FrameTyping:
      slot = &hooks_.onTyping, name = "onTyping";
      break;
    case frame::FrameUserSearch:
      slot = &hooks_.onUserSearchResult, name = "onUserSearchResult";
      break;
    case frame::FrameRoomDeleted:
      slot = &hooks_.onRoomDeleted, name = "onRoomDeleted";
      break;
    case frame::FramePresence:
      handlePresence(f);
      return;
    case frame::FrameMessageDeleted:
      handleDeletedCommand(f);
      return;
    case frame::FrameChatCleared:
      handleClearedCommand(f);
      return;
    case frame::FramePushRegistered:
      handlePushRegistered(f);
      return;
    default:
      handOffFrame(f);
      return;
  }
  if (auto h = slot->get()) safeGo(name, [h, copy = frameCopy(f)] { h(*copy); });
}

void Client::handlePresence(const frame::Frame& f) {
  auto h = hooks_.onPresence.get();
  if (!h) return;
  auto p = frame::decodeJson<frame::PresenceStatus>(f.Payload.text());
  if (!p.ok() || p->UserID.empty()) return;
  safeGo("onPresence", [h, rec = *p] { h(rec); });
}

void Client::handleDeletedCommand(const frame::Frame& f) {
  auto cmd = frame::decodeJson<frame::MessageDeletedCommand>(f.Payload.text());
  if (!cmd.ok()) {
    logger_->debug("failed to parse FrameMessageDeleted", {log::err(cmd.error())});
    return;
  }
  if (dedup_.checkAndMarkCmdReceived(cmd->CommandID, cmd->Sequence)) {
    logger_->debug("skipping duplicate message_deleted command",
                   {log::str("command_id", cmd->CommandID), log::uinteger("seq", cmd->Sequence)});
    return;
  }
  if (auto h = hooks_.onMessageDeleted.get()) {
    safeGo("onMessageDeleted", [h, rec = *cmd] { h(rec); });
  }
}

void Client::handleClearedCommand(const frame::Frame& f) {
  auto cmd = frame::decodeJson<frame::ChatClearedCommand>(f.Payload.text());
  if (!cmd.ok()) {
    logger_->debug("failed to parse FrameChatCleared", {log::err(cmd.error())});
    return;
  }
  if (dedup_.checkAndMarkCmdReceived(cmd->CommandID, cmd->Sequence)) {
    logger_->debug("skipping duplicate chat_cleared command",
                   {log::str("command_id", cmd->CommandID), log::uinteger("seq", cmd->Sequence)});
    return;
  }
  if (auto h = hooks_.onChatCleared.get()) {
    safeGo("onChatCleared", [h, rec = *cmd] { h(rec); });
  }
}

void Client::handlePushRegistered(const frame::Frame& f) {
  auto h = hooks_.onPushRegistered.get();
  if (!h) return;
  auto r = frame::decodeJson<frame::PushRegisterResult>(f.Payload.text());
  frame::PushRegisterResult rec = r.ok() ? *r : frame::PushRegisterResult{};
  safeGo("onPushRegistered", [h, rec] { h(rec.Status, rec.Error); });
}

}  // namespace kandro::client
