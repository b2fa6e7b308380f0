// Room, typing, swarm and user search requests (frame types 17 to 19, 23,
// 25, 31 to 35, 61 and 62). Each encodes a small payload, queues one frame
// and returns; the room list, updates, deletions, typing of others and search
// results come back as frames of their own and reach the listeners of
// the chat dispatch. No state is kept here.
#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

namespace {

constexpr uint8_t kNormal = 0, kLow = 8;

using SendFn = std::function<Status(frame::FramePtr)>;

Status queueRoomFrame(const SendFn& send, frame::FrameType type, uint8_t flags,
                      std::string_view payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = flags;
  f->Ext = 0;
  f->StreamID = 0;
  if (!payload.empty()) f->Payload = frame::PayloadBytes::copyOf(payload);
  return send(std::move(f));
}

// Encodes a small object with its keys in the given order; text that is not
// valid UTF-8 fails to encode.
Result<std::string> encodeSmall(const nlohmann::ordered_json& j) {
  try {
    return j.dump();
  } catch (const nlohmann::json::exception& e) {
    return errors::make(e.what());
  }
}

Status sendSmall(const SendFn& send, frame::FrameType type, uint8_t flags,
                 const nlohmann::ordered_json& j, std::string_view failure) {
  auto json = encodeSmall(j);
  if (!json.ok()) return errors::wrap(json.error(), failure);
  return queueRoomFrame(send, type, flags, *json);
}

template <typename Record>
Status sendRecord(const SendFn& send, frame::FrameType type, const Record& r,
                  std::string_view failure) {
  auto json = frame::encodeJson(r);
  if (!json.ok()) return errors::wrap(json.error(), failure);
  return queueRoomFrame(send, type, kNormal, *json);
}

nlohmann::ordered_json roomOnly(const std::string& room) { return {{"room_id", room}}; }

}  // namespace

Status Requests::JoinRoom(const std::string& room) {
  return sendSmall(env_.send, frame::FrameJoinRoom, kNormal, roomOnly(room),
                   "failed to marshal join request");
}

Status Requests::LeaveRoom(const std::string& room) {
  return sendSmall(env_.send, frame::FrameLeaveRoom, kNormal, roomOnly(room),
                   "failed to marshal leave request");
}

Status Requests::GetRoomList() {
  // The request has no payload at all (not "{}").
  return queueRoomFrame(env_.send, frame::FrameRoomList, kNormal, {});
}

Status Requests::CreateRoom(const frame::CreateRoomPayload& payload) {
  return sendRecord(env_.send, frame::FrameCreateRoom, payload,
                    "failed to marshal create room request");
}

Status Requests::UpdateRoomMeta(const frame::RoomUpdateMetaPayload& payload) {
  return sendRecord(env_.send, frame::FrameUpdateRoomMeta, payload,
                    "failed to marshal update meta request");
}

Status Requests::KickMember(const std::string& room, const std::string& user,
                            const std::string& reason) {
  return sendRecord(env_.send, frame::FrameKickMember, frame::RoomKickPayload{room, user, reason},
                    "failed to marshal kick request");
}

Status Requests::ChangeRole(const std::string& room, const std::string& user,
                            const std::string& newRole) {
  return sendRecord(env_.send, frame::FrameChangeRole,
                    frame::RoomRoleChangePayload{room, user, newRole},
                    "failed to marshal role change request");
}

Status Requests::DeleteRoom(const std::string& room) {
  return sendRecord(env_.send, frame::FrameDeleteRoom, frame::RoomDeletePayload{room},
                    "failed to marshal delete request");
}

Status Requests::SendTyping(const std::string& room, bool typing) {
  return sendSmall(env_.send, frame::FrameTyping, kLow, {{"room_id", room}, {"typing", typing}},
                   "failed to marshal typing request");
}

Status Requests::SearchUsers(const std::string& prefix) {
  auto json = encodeSmall({{"prefix", prefix}});
  if (!json.ok()) return json.error();
  return queueRoomFrame(env_.send, frame::FrameUserSearch, kNormal, *json);
}

Status Requests::JoinSwarm(const std::string& swarm) {
  return sendSmall(env_.send, frame::FrameJoinSwarm, kNormal, roomOnly(swarm),
                   "failed to marshal swarm request");
}

Status Requests::LeaveSwarm(const std::string& swarm) {
  return sendSmall(env_.send, frame::FrameLeaveSwarm, kNormal, roomOnly(swarm),
                   "failed to marshal swarm request");
}

}  // namespace kandro::client
