// The rooms the signed-in user shares with another user: the "common"
// operation names that user as its one member and is answered with room ids.
#include "app/groups/group_service.h"

namespace kandro::groups {

void GroupService::commonGroups(const std::string& userId,
                                std::function<void(std::vector<std::string> roomIds)> done) {
  if (userId.empty()) {
    done({});
    return;
  }
  app::GroupOpPayload request;
  request.op = "common";
  request.members = std::vector<std::string>{userId};
  send(request, [done = std::move(done)](app::GroupOpPayload reply) {
    if (reply.ok != true) {
      done({});
      return;
    }
    done(reply.rooms.value_or(std::vector<std::string>{}));
  });
}

}  // namespace kandro::groups
