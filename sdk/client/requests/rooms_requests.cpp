// Room, typing, swarm and user search requests (frame types 17 to 19, 23,
// 25, 31 to 35, 61 and 62). Each encodes a small payload, queues one frame
// and returns; the room list, updates, deletions, typing of others and search
// results come back as frames of their own and reach the listeners of
// chat_dispatch.cpp. No state is kept here.
#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace {

constexpr uint8_t kNormal = 0, kLow = 8;

Status queueRoomFrame(Client& c, frame::FrameType type, uint8_t flags, std::string_view payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Flags = flags;
  f->Ext = 0;
  f->StreamID = 0;
  if (!payload.empty()) f->Payload = frame::PayloadBytes::copyOf(payload);
  return c.sendPrioritized(std::move(f));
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

Status sendSmall(Client& c, frame::FrameType type, uint8_t flags, const nlohmann::ordered_json& j,
                 std::string_view failure) {
  auto json = encodeSmall(j);
  if (!json.ok()) return errors::wrap(json.error(), failure);
  return queueRoomFrame(c, type, flags, *json);
}

template <typename Record>
Status sendRecord(Client& c, frame::FrameType type, const Record& r, std::string_view failure) {
  auto json = frame::encodeJson(r);
  if (!json.ok()) return errors::wrap(json.error(), failure);
  return queueRoomFrame(c, type, kNormal, *json);
}

nlohmann::ordered_json roomOnly(const std::string& room) { return {{"room_id", room}}; }

}  // namespace

Status Client::JoinRoom(const std::string& room) {
  return sendSmall(*this, frame::FrameJoinRoom, kNormal, roomOnly(room),
                   "failed to marshal join request");
}

Status Client::LeaveRoom(const std::string& room) {
  return sendSmall(*this, frame::FrameLeaveRoom, kNormal, roomOnly(room),
                   "failed to marshal leave request");
}

Status Client::GetRoomList() {
  // The request has no payload at all (not "{}").
  return queueRoomFrame(*this, frame::FrameRoomList, kNormal, {});
}

Status Client::CreateRoom(const frame::CreateRoomPayload& payload) {
  return sendRecord(*this, frame::FrameCreateRoom, payload,
                    "failed to marshal create room request");
}

Status Client::UpdateRoomMeta(const frame::RoomUpdateMetaPayload& payload) {
  return sendRecord(*this, frame::FrameUpdateRoomMeta, payload,
                    "failed to marshal update meta request");
}

Status Client::KickMember(const std::string& room, const std::string& user,
                          const std::string& reason) {
  return sendRecord(*this, frame::FrameKickMember, frame::RoomKickPayload{room, user, reason},
                    "failed to marshal kick request");
}

Status Client::ChangeRole(const std::string& room, const std::string& user,
                          const std::string& newRole) {
  return sendRecord(*this, frame::FrameChangeRole,
                    frame::RoomRoleChangePayload{room, user, newRole},
                    "failed to marshal role change request");
}

Status Client::DeleteRoom(const std::string& room) {
  return sendRecord(*this, frame::FrameDeleteRoom, frame::RoomDeletePayload{room},
                    "failed to marshal delete request");
}

Status Client::SendTyping(const std::string& room, bool typing) {
  return sendSmall(*this, frame::FrameTyping, kLow, {{"room_id", room}, {"typing", typing}},
                   "failed to marshal typing request");
}

Status Client::SearchUsers(const std::string& prefix) {
  auto json = encodeSmall({{"prefix", prefix}});
  if (!json.ok()) return json.error();
  return queueRoomFrame(*this, frame::FrameUserSearch, kNormal, *json);
}

Status Client::JoinSwarm(const std::string& swarm) {
  return sendSmall(*this, frame::FrameJoinSwarm, kNormal, roomOnly(swarm),
                   "failed to marshal swarm request");
}

Status Client::LeaveSwarm(const std::string& swarm) {
  return sendSmall(*this, frame::FrameLeaveSwarm, kNormal, roomOnly(swarm),
                   "failed to marshal swarm request");
}

}  // namespace kandro::client
