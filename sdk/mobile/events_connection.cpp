// Adapters of the connection, presence, typing, room, search and
// operation-error events.
#include <string_view>
#include <tuple>

#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"
#include "sdk/mobile/events.h"
#include "sdk/mobile/trampolines.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;

// The keys the room adapters read; missing keys read as empty.
struct RoomRecord {
  std::string RoomID{};
  std::string Status{};
  std::string Actor{};

  static constexpr std::string_view kJsonName = "RoomRecord";
  static constexpr auto jsonFields() {
    using R = RoomRecord;
    return std::tuple{frame::omitEmpty("room_id", &R::RoomID),
                      frame::omitEmpty("status", &R::Status), frame::omitEmpty("actor", &R::Actor)};
  }
};

}  // namespace

int typingState(bool typing, const std::string& activity) {
  if (!typing) return 0;
  if (activity == "audio") return 2;
  if (activity == "video") return 3;
  return 1;
}

void onConnectAdapter(const Entry& e, logger::Logger& logger) {
  logger.info("mobile: OnConnect callback fired");
  auto p = pairOf(e, &ClientCallbacks::onConnect, &ClientCallbacks::onConnUD);
  if (p.fn) bridge_on_connect(p.fn, p.ctx);
}

void onConnectionLostAdapter(const Entry& e, logger::Logger& logger) {
  logger.info("mobile: OnConnectionLost callback fired");
  auto p = pairOf(e, &ClientCallbacks::onConnectionLost, &ClientCallbacks::onConnLostUD);
  if (p.fn) bridge_on_connection_lost(p.fn, p.ctx);
}

void onDisconnectAdapter(const Entry& e, logger::Logger& logger, const Error& err) {
  logger.error("mobile: OnDisconnect callback fired", {log::str("err", err.message())});
  auto p = pairOf(e, &ClientCallbacks::onDisconnect, &ClientCallbacks::onDiscUD);
  if (!p.fn) return;
  CString reason(err.message());
  bridge_on_disconnect(p.fn, reason.get(), p.ctx);
}

void onMessageSentAdapter(const Entry& e, const std::string& id) {
  auto p = pairOf(e, &ClientCallbacks::onMessageSent, &ClientCallbacks::onMessageSentUD);
  if (!p.fn) return;
  CString cid(id);
  bridge_on_message_sent(p.fn, cid.get(), p.ctx);
}

void onPresenceAdapter(const Entry& e, const frame::PresenceStatus& s) {
  auto p = pairOf(e, &ClientCallbacks::onPresence, &ClientCallbacks::onPresenceUD);
  if (!p.fn) return;
  CString user(s.UserID);
  bridge_on_presence(p.fn, user.get(), s.Online ? 1 : 0, s.LastSeen, p.ctx);
}

void onTypingAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onTyping, &ClientCallbacks::onTypingUD);
  if (!p.fn) return;
  auto rec = frame::decodeJson<frame::TypingIndicator>(f.Payload.text());
  if (!rec.ok()) {
    logger.warn("mobile: OnTyping malformed payload", {log::str("err", rec.error().message())});
    return;
  }
  CString room(rec->RoomID);
  CString user(rec->UserID);
  bridge_on_typing(p.fn, room.get(), user.get(), typingState(rec->Typing, rec->Activity), p.ctx);
}

void onRoomUpdateAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onRoomUpdate, &ClientCallbacks::onRoomUpdateUD);
  if (!p.fn) return;
  auto rec = frame::decodeJson<RoomRecord>(f.Payload.text());
  if (!rec.ok()) {
    logger.warn("mobile: OnRoomUpdate malformed payload", {log::str("err", rec.error().message())});
    return;
  }
  CString room(rec->RoomID);
  CString status(rec->Status);
  CString actor(rec->Actor);
  bridge_on_room_update(p.fn, room.get(), status.get(), actor.get(), p.ctx);
}

void onRoomListAdapter(const Entry& e, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onRoomList, &ClientCallbacks::onRoomListUD);
  if (!p.fn) return;
  CString payload(f.Payload.text());
  bridge_on_room_list(p.fn, payload.get(), p.ctx);
}

void onRoomDeletedAdapter(const Entry& e, logger::Logger& logger, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onRoomDeleted, &ClientCallbacks::onRoomDeletedUD);
  if (!p.fn) return;
  auto rec = frame::decodeJson<RoomRecord>(f.Payload.text());
  if (!rec.ok()) {
    logger.warn("mobile: OnRoomDeleted malformed payload",
                {log::str("err", rec.error().message())});
    return;
  }
  CString room(rec->RoomID);
  bridge_on_room_deleted(p.fn, room.get(), p.ctx);
}

void onUserSearchResultAdapter(const Entry& e, const frame::Frame& f) {
  auto p = pairOf(e, &ClientCallbacks::onUserSearchResult, &ClientCallbacks::onUserSearchResultUD);
  if (!p.fn) return;
  CString payload(f.Payload.text());
  bridge_on_user_search_result(p.fn, payload.get(), p.ctx);
}

void onOperationErrorAdapter(const Entry& e, frame::FrameType type, const std::string& message) {
  auto p = pairOf(e, &ClientCallbacks::onOperationError, &ClientCallbacks::onOperationErrorUD);
  if (!p.fn) return;
  CString text(message);
  bridge_on_operation_error(p.fn, static_cast<int>(type), text.get(), p.ctx);
}

}  // namespace kandro::mobile
