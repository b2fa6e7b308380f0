// ChatEvents: the chat frames the service sends on its own. Room lists and
// updates, typing, user search results and room deletions go to their
// listeners as copies; presence answers, the service's delete and clear
// commands (deduplicated by command id) and push registration results go to
// theirs decoded. Every listener runs on a background task, never on the
// reading task.
//
// Thread safety: the handlers run on the client's reading task; the hooks and
// the dedup have their own locks. ChatEvents keeps no state of its own and
// lives as long as the client that owns it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/dispatch/receive_dedup.h"

namespace kandro::client {

// What the chat events use of the rest of the client.
struct ChatEventsEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  // The command dedup of the delete and clear commands.
  ReceiveDedup& dedup;
  // Runs `work` on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
};

class ChatEvents {
 public:
  explicit ChatEvents(ChatEventsEnv env) : env_(std::move(env)) {}
  ChatEvents(const ChatEvents&) = delete;
  ChatEvents& operator=(const ChatEvents&) = delete;

  // Registers the chat frames with their handlers.
  void ownFrames(FrameRoutes& routes);

 private:
  // Hands a copy of the frame to the listener in `slot`, when one is set.
  void copyTo(const HookSlot<void(const frame::Frame&)>& slot, const char* name,
              const frame::Frame& f);
  void handlePresence(const frame::Frame& f);
  // The texts of one kind of service command: its log lines and its hook.
  struct CommandNames {
    const char* malformed;
    const char* duplicate;
    const char* hook;
  };
  // A delete or clear command: decoded, dropped when its command id or
  // sequence was seen already, else handed to the listener in `slot`.
  template <typename Command>
  void handleCommand(const frame::Frame& f, const CommandNames& names,
                     const HookSlot<void(const Command&)>& slot);
  void handlePushRegistered(const frame::Frame& f);

  ChatEventsEnv env_;
};

}  // namespace kandro::client
