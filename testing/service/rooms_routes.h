// The loopback service's rooms (frame types 17 to 21, 23, 25, 31 to 36):
// create, list, update, kick, role change, delete, join and leave, room
// messages and typing fanned out to the members, and user search by prefix
// over connected users and accounts, with the channels the group routes
// find for the same text (answered as {matches, channels}).
// Owners and admins manage a room; only the owner changes roles or deletes
// it. Refused requests get a service error frame naming the request's type.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testing/service/user_routes.h"

namespace kandro::testing {

class RoomsRoutes {
 public:
  // True when the frame was taken here. A room message (21) is taken only
  // when it names a room of this service, a typing frame (23) only when it
  // names a room.
  bool onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload);

  // The channels a search for `prefix` by `user` finds, as group records;
  // unset, a search finds none.
  std::function<nlohmann::json(const std::string& user, const std::string& prefix)> findChannels;
  // Whether `user`'s typing may reach `member`; unset, it reaches every
  // member.
  std::function<bool(const std::string& user, const std::string& member)> showsActivityTo;

  static constexpr size_t kMaxRooms = 1000;
  static constexpr size_t kMaxSearchResults = 20;

 private:
  struct Room {
    std::string name, desc, type;
    std::map<std::string, std::string> members;  // user -> role
  };

  void create(const RouteContext& ctx, const nlohmann::json& req);
  void list(const RouteContext& ctx);
  void join(const RouteContext& ctx, const std::string& id);
  void leave(const RouteContext& ctx, const std::string& id);
  void updateMeta(const RouteContext& ctx, const nlohmann::json& req);
  void kick(const RouteContext& ctx, const nlohmann::json& req);
  void changeRole(const RouteContext& ctx, const nlohmann::json& req);
  void remove(const RouteContext& ctx, const std::string& id);
  bool roomMessage(const RouteContext& ctx, std::string_view payload);
  bool roomTyping(const RouteContext& ctx, const nlohmann::json& req);
  void search(const RouteContext& ctx, const nlohmann::json& req);

  // The room `id` when `ctx.user` may manage it (owner, or admin unless
  // `ownerOnly`); otherwise sends the error for `type` and returns nullptr.
  Room* managed(const RouteContext& ctx, uint16_t type, const std::string& id, bool ownerOnly);
  // A room update (frame 20) to every member and to `extra` when not empty.
  void announce(const RouteContext& ctx, const Room& room, const nlohmann::json& update,
                const std::string& extra = "");

  std::map<std::string, Room> rooms_;
  uint64_t nextSeq_ = 5'000'000;
};

}  // namespace kandro::testing
