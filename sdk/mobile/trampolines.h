// The trampolines: the only way the SDK calls a function of the app. Each
// calls `fn` with its arguments and the registered context last, and does
// nothing (or answers NULL / 0) when `fn` is NULL.
//
// Thread safety: stateless; called on the SDK thread that raised the event.
#pragma once

#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

inline void bridge_on_connect(KandroOnConnect fn, void* ctx) {
  if (fn) fn(ctx);
}
inline void bridge_on_connection_lost(KandroOnConnectionLost fn, void* ctx) {
  if (fn) fn(ctx);
}
inline void bridge_on_disconnect(KandroOnDisconnect fn, char* reason, void* ctx) {
  if (fn) fn(reason, ctx);
}
inline void bridge_on_message(KandroOnMessage fn, char* sender, char* target, char* id, char* body,
                              long long ts, void* ctx) {
  if (fn) fn(sender, target, id, body, ts, ctx);
}
inline void bridge_on_log(KandroOnLog fn, char* level, char* line, void* ctx) {
  if (fn) fn(level, line, ctx);
}
inline void bridge_on_room_update(KandroOnRoomUpdate fn, char* room, char* status, char* actor,
                                  void* ctx) {
  if (fn) fn(room, status, actor, ctx);
}
inline void bridge_on_room_list(KandroOnRoomList fn, char* payload, void* ctx) {
  if (fn) fn(payload, ctx);
}
inline void bridge_on_user_search_result(KandroOnUserSearchResult fn, char* payload, void* ctx) {
  if (fn) fn(payload, ctx);
}
inline void bridge_on_typing(KandroOnTyping fn, char* room, char* user, int state, void* ctx) {
  if (fn) fn(room, user, state, ctx);
}
inline void bridge_on_room_deleted(KandroOnRoomDeleted fn, char* room, void* ctx) {
  if (fn) fn(room, ctx);
}
inline void bridge_on_operation_error(KandroOnOperationError fn, int code, char* message,
                                      void* ctx) {
  if (fn) fn(code, message, ctx);
}
inline void bridge_on_message_deleted(KandroOnMessageDeleted fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_chat_cleared(KandroOnChatCleared fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_message_event(KandroOnMessageEvent fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_message_sent(KandroOnMessageSent fn, char* id, void* ctx) {
  if (fn) fn(id, ctx);
}
inline void bridge_on_presence(KandroOnPresence fn, char* user, int online, long long lastSeen,
                               void* ctx) {
  if (fn) fn(user, online, lastSeen, ctx);
}
inline void bridge_on_message_json(KandroOnMessageJSON fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_group(KandroOnGroup fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_file_avail(KandroOnFileAvail fn, char* fileID, char* name, long long size,
                                 char* sender, char* recipient, void* ctx) {
  if (fn) fn(fileID, name, size, sender, recipient, ctx);
}
inline void bridge_on_file_recv(KandroOnFileRecv fn, char* fileID, char* name, char* localPath,
                                void* ctx) {
  if (fn) fn(fileID, name, localPath, ctx);
}
inline void bridge_on_progress(KandroOnProgress fn, char* key, char* direction, long long done,
                               long long total, void* ctx) {
  if (fn) fn(key, direction, done, total, ctx);
}
inline void bridge_on_file_cancel(KandroOnFileCancel fn, char* key, char* reason, void* ctx) {
  if (fn) fn(key, reason, ctx);
}
inline void bridge_on_swarm_event(KandroOnSwarmEvent fn, unsigned char type, char* agentID,
                                  char* raw, void* ctx) {
  if (fn) fn(type, agentID, raw, ctx);
}
inline void bridge_on_profile_result(KandroOnProfileResult fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_avatar_result(KandroOnAvatarResult fn, char* doc, unsigned char* data,
                                    int len, void* ctx) {
  if (fn) fn(doc, data, len, ctx);
}
inline void bridge_on_contacts_changes(KandroOnContactsChanges fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline void bridge_on_sealed_media_sent(KandroOnSealedMediaSent fn, char* doc, void* ctx) {
  if (fn) fn(doc, ctx);
}
inline char* bridge_token_provider(KandroTokenProvider fn, void* ctx) {
  return fn ? fn(ctx) : nullptr;
}
inline char* bridge_e2ee_load(KandroE2EELoad fn, char* key, void* ctx) {
  return fn ? fn(key, ctx) : nullptr;
}
inline int bridge_e2ee_save(KandroE2EESave fn, char* key, char* value, void* ctx) {
  return fn ? fn(key, value, ctx) : 0;
}

}  // namespace kandro::mobile
