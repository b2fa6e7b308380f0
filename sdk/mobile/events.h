// The event adapters: `Kandro_Connect` installs one on every client hook this
// interface forwards. Each adapter, when its event fires, reads the callback
// pair(s) it needs from the entry, drops the event when no function is
// registered, builds C strings (or a JSON document) and calls the trampoline
// on the thread that raised the hook, then frees the strings.
//
// Adapters hold the entry weakly: an event that fires after Kandro_Close
// removed and released the entry is dropped.
//
// Thread safety: adapters run on SDK threads; they hold no lock while the
// app's function runs.
#pragma once

#include <memory>

#include "pkg/frame/frame.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// Installs every adapter on `c` (the connection, message and presence
// families).
void wireAdapters(const EntryPtr& e, client::Client& c);

// The adapters one by one, for tests that drive them without a connection.
void onConnectAdapter(const Entry& e, logger::Logger& log);
void onDisconnectAdapter(const Entry& e, logger::Logger& log, const Error& err);
void onConnectionLostAdapter(const Entry& e, logger::Logger& log);
void onMessageAdapter(Entry& e, logger::Logger& log, const client::ParsedMessage& m);
void onMessageDeletedAdapter(const Entry& e, logger::Logger& log,
                             const frame::MessageDeletedCommand& c);
void onChatClearedAdapter(const Entry& e, logger::Logger& log, const frame::ChatClearedCommand& c);
void onMessageSentAdapter(const Entry& e, const std::string& id);
void onPresenceAdapter(const Entry& e, const frame::PresenceStatus& p);
void onTypingAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onRoomUpdateAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onRoomListAdapter(const Entry& e, const frame::Frame& f);
void onRoomDeletedAdapter(const Entry& e, logger::Logger& log, const frame::Frame& f);
void onUserSearchResultAdapter(const Entry& e, const frame::Frame& f);
void onOperationErrorAdapter(const Entry& e, frame::FrameType type, const std::string& message);

// The typing state of a typing record: 0 stopped, 2 audio, 3 video, else 1.
int typingState(bool typing, const std::string& activity);

}  // namespace kandro::mobile
