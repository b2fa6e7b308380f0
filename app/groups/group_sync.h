// `GroupSync`: the group service's list refresh, group details, the sync of
// missed events and history pages, and the storing of a group the user
// created or joined. Each step is one request through the operation
// channel; a failed step is logged and ends only itself.
//
// It keeps which rooms page their history now, and what came live while a
// page was paged in (posts whose counts changed, channels whose subscribers
// came or went), to be asked for once the page is in.
//
// Thread safety: main thread only. Answers hold it through a QPointer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "app/groups/group_context.h"

namespace kandro::groups {

class GroupService;

class GroupSync : public QObject {
 public:
  GroupSync(GroupService& groups, GroupContext& context);
  ~GroupSync() override;

  // List, details, missed events and history; `done` runs once the refresh
  // ended (also when it could not start).
  void refreshList(std::function<void()> done);
  // Deletes the chats of rooms with ids of the old "g_" form, with their
  // events, messages and avatars; the first step of each refresh.
  void purgeLegacyGroupChats();
  void loadInfo(const std::vector<std::string>& roomIds, std::function<void()> done);
  void sync(std::function<void()> done);
  // `done` gets the reply's `more` (false when nothing was asked).
  void loadHistory(const std::string& roomId, std::function<void(bool)> done);
  // Resets the history position of every channel without a group state and
  // pages in its newest page again, one channel after the other. `done` gets
  // false when some channel ended with neither a cursor nor a complete
  // history (its page did not arrive).
  void backfillChannelPosts(std::function<void(bool)> done);
  // Stores a group the user created or joined, then loads its details and,
  // for a chat without a stream stamp, its first history page.
  void storeJoinedGroup(const app::GroupInfoWire& info, std::function<void(store::ChatPtr)> done);
  // Applies a group's details to its stored chat, if there is one.
  void applyInfo(const app::GroupInfoWire& info, bool fromList);
  // Asks the room's details (then its first history page, for a chat
  // without a stream stamp) in a later turn, unless asked already or a
  // refresh runs.
  void wantInfo(const std::string& room);

  bool syncing() const { return syncing_; }
  const std::set<std::string>& pagingHistory() const { return pagingHistory_; }
  // The room's cursor when its history page now paged in was asked for.
  std::optional<std::int64_t> pagedFrom(const std::string& room) const;
  // The counts of the post are asked for once the room's page is in.
  void recountAfterPage(const std::string& room, const std::string& messageId);
  // The room's details are asked for once its page is in.
  void infoAfterPage(const std::string& room);
  // Forgets the refresh and the pages under way (the transport went away).
  void reset();

 private:
  // Ends a list refresh; asks the details of rooms whose held changes wait.
  void endRefresh();
  void syncPass(int pass, std::function<void()> done);
  void infoChunks(std::vector<std::string> rooms, std::size_t from, std::function<void()> done);
  void applyGoneRooms(const std::vector<std::string>& gone,
                      const std::vector<std::string>& deleted);
  void replayDeletion(const std::string& room);

  GroupService& groups_;
  GroupContext& context_;
  bool syncing_ = false;
  std::set<std::string> pagingHistory_, infoWanted_;
  // Room -> its cursor when its history page was asked for, and the posts
  // whose counts changed live while that page was paged in.
  std::map<std::string, std::int64_t> pagedFrom_;
  std::map<std::string, std::set<std::string>> recountAfterPage_;
  // Channels whose subscribers came or went live while a page was paged in.
  std::set<std::string> infoAfterPage_;
};

}  // namespace kandro::groups
