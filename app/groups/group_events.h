// `GroupEvents`: the "event" notices of groups and channels. Group events
// (membership, roles, owner, settings, deletion, moderation) change the
// stored chat once per sequence number and leave one system line per wire
// id; texts, media, posts and message events go on to the messages part.
//
// Who may change what: membership events reach the app only with the
// service's stamp (the SDK clears the kind of any other); on top of that a
// role or owner change counts only from the room or the known owner, a
// settings change only from the room, the owner or a known admin, and a
// deletion only from the room or the owner. The roles it knows come from
// "members" replies and accepted role events.
//
// A settings change that comes before the room's owner is known waits until
// the details name the owner, and for a room whose name is not known yet,
// until its first history page is in.
//
// Thread safety: main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/groups/group_context.h"

namespace kandro::groups {

class GroupService;

class GroupEvents {
 public:
  GroupEvents(GroupService& groups, GroupContext& context);

  // One "event" notice, whatever its kind.
  void handle(const app::GroupNotice& notice);

  // Remembers the roles of a "members" reply; they decide who may delete,
  // hide, show and (in a channel) edit.
  void noteMembers(const std::string& room, const std::vector<app::GroupMemberWire>& members);
  // What this device knows of the user's role in the chat's room: the own
  // role, "owner" for the room itself and its owner, else a known role.
  std::optional<std::string> knownRole(const store::Chat& chat, const std::string& user) const;

  // Deletes the stored chat of a room the user owned, with its avatar, and
  // announces it.
  void deleteOwnRoom(const store::ChatPtr& chat);

  // Details that name the owner of a room with held settings changes: the
  // owner is set and the held changes handled, or, when the room's name is
  // not known yet, kept with the details until its first history page is in
  // (then true: the caller pages in that page and releases them after it).
  bool settleHeld(store::Chat& chat, const app::GroupInfoWire& info, bool fromList);
  // Handles the changes held for a room whose name was not known, once its
  // first history page is in, then applies again the details kept for it.
  void releaseHeldAfterHistory(const std::string& room);
  // The rooms with held settings changes.
  std::vector<std::string> heldRooms() const;

 private:
  void handleGroupEvent(const std::string& kind, store::Chat& chat, const app::GroupNotice& notice,
                        const std::string& sender, store::Date date);
  bool eventAllowed(const std::string& kind, const store::Chat& chat,
                    const std::string& sender) const;
  void applyGroupEvent(const std::string& kind, store::Chat& chat,
                       const std::optional<app::GroupEventBody>& body, const std::string& sender);
  // Whether `n` waits in heldForOwner_ until the room's owner is known.
  bool holdUntilOwnerKnown(const store::Chat& chat, const app::GroupNotice& n,
                           const std::string& kind, const std::string& sender);
  void releaseHeldForOwner(const std::string& room);
  // Whether the chat's title is the group's name rather than the stand-in a
  // new room chat gets.
  bool knowsItsName(const store::Chat& chat) const;

  GroupService& groups_;
  GroupContext& context_;
  // Room -> member -> role, from "members" replies and accepted role events.
  std::map<std::string, std::map<std::string, std::string>> knownRoles_;
  // Room -> settings changes that came before the room's owner was known
  // (a member's first events can come before the group's details): handled
  // once the details name the owner, in the order they came.
  std::map<std::string, std::vector<app::GroupNotice>> heldForOwner_;
  // Room -> the details that named the owner and the chat's title before
  // them, kept while its held changes wait for the room's first history page.
  struct HeldInfo {
    app::GroupInfoWire info;
    std::string titleBefore;
  };
  std::map<std::string, HeldInfo> heldInfo_;
};

}  // namespace kandro::groups
