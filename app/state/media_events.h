// `MediaEvents`: media and sealed files that travel as message events, from
// peers and from the user's other devices, and the record of a sealed media
// message this device has sent.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/client/callback_payloads.h"
#include "app/state/incoming_messages.h"
#include "app/state/state_context.h"

namespace kandro::state {

class MediaEvents {
 public:
  // `reloadChats` reads the chat list again at once.
  MediaEvents(StateContext& context, IncomingMessages& incoming, std::function<void()> reloadChats)
      : context_(context), incoming_(incoming), reloadChats_(std::move(reloadChats)) {}

  // `peer` is the chat's peer; `isOwn` when another device of the user sent
  // it.
  void onMediaEvent(const app::MessageEventPayload& event, const store::MediaPayload& media,
                    const std::string& peer, bool isOwn);
  // The SDK's document of one sealed media message this device sent.
  void recordSealedMediaSent(const std::string& json);

 private:
  void onSealedFileEvent(const app::MessageEventPayload& event, const store::MediaPayload& media,
                         const std::string& peer, bool isOwn);
  bool dropFileAnnouncement(const std::string& fileId, const store::Chat& chat, bool isOwn);

  StateContext& context_;
  IncomingMessages& incoming_;
  std::function<void()> reloadChats_;
};

}  // namespace kandro::state
