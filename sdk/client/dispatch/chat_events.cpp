// The chat frames and their listeners.
#include "sdk/client/dispatch/chat_events.h"

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/core/frame_copy.h"

namespace kandro::client {

namespace log = kandro::logger;

void ChatEvents::ownFrames(FrameRoutes& routes) {
  auto copyOn = [&](frame::FrameType type, const HookSlot<void(const frame::Frame&)>& slot,
                    const char* name) {
    routes.own("chat", {type},
               [this, &slot, name](const frame::Frame& f) { copyTo(slot, name, f); });
  };
  copyOn(frame::FrameRoomList, env_.hooks.onRoomList, "onRoomList");
  copyOn(frame::FrameRoomUpdate, env_.hooks.onRoomUpdate, "onRoomUpdate");
  copyOn(frame::FrameTyping, env_.hooks.onTyping, "onTyping");
  copyOn(frame::FrameUserSearch, env_.hooks.onUserSearchResult, "onUserSearchResult");
  copyOn(frame::FrameRoomDeleted, env_.hooks.onRoomDeleted, "onRoomDeleted");
  routes.own("chat", {frame::FramePresence}, [this](const frame::Frame& f) { handlePresence(f); });
  routes.own("chat", {frame::FrameMessageDeleted}, [this](const frame::Frame& f) {
    handleCommand(f,
                  {"failed to parse FrameMessageDeleted",
                   "skipping duplicate message_deleted command", "onMessageDeleted"},
                  env_.hooks.onMessageDeleted);
  });
  routes.own("chat", {frame::FrameChatCleared}, [this](const frame::Frame& f) {
    handleCommand(f,
                  {"failed to parse FrameChatCleared", "skipping duplicate chat_cleared command",
                   "onChatCleared"},
                  env_.hooks.onChatCleared);
  });
  routes.own("chat", {frame::FramePushRegistered},
             [this](const frame::Frame& f) { handlePushRegistered(f); });
}

void ChatEvents::copyTo(const HookSlot<void(const frame::Frame&)>& slot, const char* name,
                        const frame::Frame& f) {
  if (auto h = slot.get()) env_.go(name, [h, copy = frameCopy(f)] { h(*copy); });
}

void ChatEvents::handlePresence(const frame::Frame& f) {
  auto h = env_.hooks.onPresence.get();
  if (!h) return;
  auto p = frame::decodeJson<frame::PresenceStatus>(f.Payload.text());
  if (!p.ok() || p->UserID.empty()) return;
  env_.go("onPresence", [h, rec = *p] { h(rec); });
}

template <typename Command>
void ChatEvents::handleCommand(const frame::Frame& f, const CommandNames& names,
                               const HookSlot<void(const Command&)>& slot) {
  auto cmd = frame::decodeJson<Command>(f.Payload.text());
  if (!cmd.ok()) {
    env_.logger->debug(names.malformed, {log::err(cmd.error())});
    return;
  }
  if (env_.dedup.checkAndMarkCmdReceived(cmd->CommandID, cmd->Sequence)) {
    env_.logger->debug(names.duplicate, {log::str("command_id", cmd->CommandID),
                                         log::uinteger("seq", cmd->Sequence)});
    return;
  }
  if (auto h = slot.get()) env_.go(names.hook, [h, rec = *cmd] { h(rec); });
}

void ChatEvents::handlePushRegistered(const frame::Frame& f) {
  auto h = env_.hooks.onPushRegistered.get();
  if (!h) return;
  auto r = frame::decodeJson<frame::PushRegisterResult>(f.Payload.text());
  frame::PushRegisterResult rec = r.ok() ? *r : frame::PushRegisterResult{};
  env_.go("onPushRegistered", [h, rec] { h(rec.Status, rec.Error); });
}

}  // namespace kandro::client
