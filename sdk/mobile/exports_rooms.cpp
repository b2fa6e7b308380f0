// Room exports: create, list, update, kick, role change, delete, join and
// leave a room, typing in a room, user search, and the swarm-event
// registration. Each queues one frame and returns 0, or -1 for an unknown
// handle or a frame that could not be built or queued; answers arrive
// through the room, typing and search callbacks.
#include <string_view>

#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro;
using namespace kandro::mobile;

namespace {

namespace log = kandro::logger;

int roomStatus(const ClientRef& f, const Status& st, std::string_view failed) {
  if (st.ok()) return 0;
  f.log->error(failed, {log::str("err", st.message())});
  return -1;
}

// Join and leave log their unknown handle, their room and their success.
int membership(unsigned long long h, const char* roomID, std::string_view what,
               Status (client::Requests::*op)(const std::string&)) {
  ClientRef f = lookupClient(h);
  if (!f.c) {
    logUnknownHandle(what, h);
    return -1;
  }
  const std::string room = arg(roomID);
  Status st = (f.c->requests().*op)(room);
  const std::string prefix = "mobile: " + std::string(what);
  if (!st.ok()) {
    f.log->error(prefix + " failed", {log::str("room_id", room), log::str("err", st.message())});
    return -1;
  }
  f.log->info(prefix + " success", {log::uinteger("handle", h), log::str("room_id", room)});
  return 0;
}

}  // namespace

extern "C" int Kandro_CreateRoom(unsigned long long h, char* roomId, char* name, char* desc,
                                 char* type) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  frame::CreateRoomPayload p;
  p.RoomID = arg(roomId);
  p.Name = arg(name);
  p.Description = arg(desc);
  p.Type = arg(type);
  return roomStatus(f, f.c->requests().CreateRoom(p), "mobile: CreateRoom failed");
}

extern "C" int Kandro_GetRoomList(unsigned long long h) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().GetRoomList(), "mobile: GetRoomList failed");
}

extern "C" int Kandro_SearchUsers(unsigned long long h, char* query) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().SearchUsers(arg(query)), "mobile: SearchUsers failed");
}

extern "C" int Kandro_UpdateRoomMeta(unsigned long long h, char* roomId, char* name, char* desc) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  frame::RoomUpdateMetaPayload p;
  p.RoomID = arg(roomId);
  // An empty text leaves its key out: the room keeps that item.
  if (std::string n = arg(name); !n.empty()) p.Name = std::move(n);
  if (std::string d = arg(desc); !d.empty()) p.Description = std::move(d);
  return roomStatus(f, f.c->requests().UpdateRoomMeta(p), "mobile: UpdateRoomMeta failed");
}

extern "C" int Kandro_KickMember(unsigned long long h, char* roomId, char* userId, char* reason) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().KickMember(arg(roomId), arg(userId), arg(reason)),
                    "mobile: KickMember failed");
}

extern "C" int Kandro_ChangeRole(unsigned long long h, char* roomId, char* userId, char* role) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().ChangeRole(arg(roomId), arg(userId), arg(role)),
                    "mobile: ChangeRole failed");
}

extern "C" int Kandro_DeleteRoom(unsigned long long h, char* roomId) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().DeleteRoom(arg(roomId)), "mobile: DeleteRoom failed");
}

extern "C" int Kandro_JoinRoom(unsigned long long h, char* roomId) {
  return membership(h, roomId, "JoinRoom", &client::Requests::JoinRoom);
}

extern "C" int Kandro_LeaveRoom(unsigned long long h, char* roomId) {
  return membership(h, roomId, "LeaveRoom", &client::Requests::LeaveRoom);
}

extern "C" int Kandro_SendTyping(unsigned long long h, char* roomId, int typing) {
  ClientRef f = lookupClient(h);
  if (!f.c) return -1;
  return roomStatus(f, f.c->requests().SendTyping(arg(roomId), typing != 0),
                    "mobile: SendTyping failed");
}

extern "C" void Kandro_SetOnSwarmEvent(unsigned long long h, KandroOnSwarmEvent fn, void* ctx) {
  if (EntryPtr e = get(h)) {
    setPair(*e, &ClientCallbacks::onSwarmEvent, &ClientCallbacks::onSwarmEventUD, fn, ctx);
  }
}
