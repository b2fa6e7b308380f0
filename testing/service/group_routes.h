// The loopback service's groups and channels (frame types 112 to 114): the
// group operations answered by request id (create, add, remove, leave, role,
// meta, delete, invite, peek, join, notify, list, info, members, reactions,
// sync, history, post, common), group messages numbered, stored and fanned out to
// every member session except the sending one, typing to the other members,
// history pages, posts, polls, votes and reactions (subscribers of a
// channel may vote and react, nothing else); encrypted groups ("e2e"), whose
// name and description exist only inside a sealed card the service stores
// as it came and never opens (it holds no key). Membership events are the
// service's own: it stamps them (the clear part's role "service"), and
// refuses members' messages of those kinds and any stamp a member puts on a
// message. Files uploaded to a room become its media messages and file
// notices. Test switches answer the next query requests "busy" and make the
// next "add" take in a user nobody asked for.
//
// Thread safety: ServiceCore calls onFrame under its lock; the switches may
// be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/service/stream_sequence.h"
#include "testing/service/user_routes.h"

namespace kandro::testing {

class GroupRoutes {
 public:
  static bool handles(uint16_t type) { return type >= 112 && type <= 114; }
  void onFrame(const RouteContext& ctx, uint16_t type, std::string_view payload);
  // Numbers new groups, their events and invitations from `floor` on. The
  // groups live only while the service runs, but the apps keep them: a
  // service started again over the same accounts must never hand out an id
  // that an app still knows as another group, its event or its link.
  void numberFrom(uint64_t floor);

  // The next `n` query requests ("info", "post", "sync", "common",
  // "history", "members", "reactions") are answered with the error "busy".
  void answerBusy(int n) { busy_.store(n); }
  // The next "add" also makes `user` a member, unasked, and names it in the
  // event and the reply beside the asked users, as a service handing the
  // group to someone would.
  void addUnaskedToNextAdd(const std::string& user) {
    std::lock_guard lk(switchMu_);
    unasked_ = user;
  }

  // The sealed picture last stored for the group (its "avatar_data" as
  // sent), or "" when none is stored.
  std::string avatarOf(const std::string& group) {
    std::lock_guard lk(switchMu_);
    auto it = avatars_.find(group);
    return it == avatars_.end() ? std::string() : it->second;
  }

  // A file that `ctx.user` uploaded to `room`, posted into the room as the
  // message the service makes of it: kind "media" or "file", its message id
  // the file id, `body` as given. It reaches every member session, the
  // uploader's own included (its echo); the upload of a non-member, or of a
  // subscriber in a channel, is not posted.
  void fileMessage(const RouteContext& ctx, const std::string& room, const std::string& kind,
                   const std::string& fileId, const nlohmann::json& body);
  bool isMember(const std::string& room, const std::string& user) const;
  // The other members of the groups (not channels) `user` is in.
  std::set<std::string> coMembersOf(const std::string& user) const;
  // The public channels whose name begins with `prefix` (already lower
  // case; case is ignored), as `user` sees their records, in room order, at
  // most `limit`. An empty prefix finds none.
  nlohmann::json findChannels(const std::string& user, const std::string& prefix,
                              std::size_t limit) const;

  // Whether `user`'s typing may reach `member` (set by the service core;
  // unset, it reaches every member).
  std::function<bool(const std::string& user, const std::string& member)> showsActivityTo;

  static constexpr int64_t kDefaultPage = 50;

 private:
  struct Stored {
    uint64_t seq = 0;
    std::string payload;  // header JSON, 0x1E, body
  };
  struct Poll {
    int64_t options = 0;
    std::map<std::string, std::set<int64_t>> votes;  // voter -> options
  };
  using json = nlohmann::json;
  struct Group {
    std::string type, name, desc, owner, access, addBy, forward, invite;
    // An encrypted group keeps no name: only its card, sealed by the members.
    bool e2e = false;
    std::string card;
    int64_t avatarRev = 0;  // the revision of the stored picture
    json avatar;  // the current avatar record ("rev", "kind", ...); null while none was set
    std::map<std::string, std::string> members;  // user -> role
    std::set<std::string> muted;
    std::vector<Stored> log;  // by sequence
    std::set<std::string> posts, deleted;
    std::map<std::string, Poll> polls;  // post id -> poll
    // post id -> emoji -> users with that reaction on
    std::map<std::string, std::map<std::string, std::set<std::string>>> reactions;
  };
  // The body of a "meta_changed" event: the settings as they now stand.
  static json settingsOf(const Group& g);
  void operation(const RouteContext& ctx, std::string_view payload);
  // Fills `answer` for one operation; false with `error` set for a refusal.
  bool answerOp(const RouteContext& ctx, const std::string& op, const json& req, json& answer,
                std::string& error);
  void message(const RouteContext& ctx, std::string_view payload);
  void typing(const RouteContext& ctx, std::string_view payload);
  // A stamped membership event, stored and sent to every member session.
  // Its sequence number.
  uint64_t event(const RouteContext& ctx, const std::string& id, Group& g, const std::string& kind,
                 const json& body);
  void fanOut(const RouteContext& ctx, const Group& g, const std::string& payload, bool skipSender);
  json info(const std::string& id, const Group& g, const std::string& user) const;
  // The group `id` when `user` is a member; else sets `error`.
  Group* memberOf(const std::string& id, const std::string& user, std::string& error);
  void count(Group& g, const std::string& from, const std::string& kind, const json& body,
             const std::string& messageID);

  std::map<std::string, Group> groups_;
  uint64_t nextGroup_ = 1, nextEvent_ = 1, nextInvite_ = 1;
  StreamSequence seq_;
  std::atomic<int> busy_{0};
  std::mutex switchMu_;
  std::string unasked_;                         // guarded by switchMu_
  std::map<std::string, std::string> avatars_;  // group -> sealed picture; guarded by switchMu_
};

}  // namespace kandro::testing
