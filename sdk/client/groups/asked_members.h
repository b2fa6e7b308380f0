// AskedMembers: the users each "add" request asked for, by request id, kept
// until its reply comes (or its caller stops waiting), so that the group's
// keys go only to users both asked for and named in the reply. A service
// that lists anyone else in its answer does not hand that user the group.
// At most kMaxPending requests are kept; one more pushes out the oldest,
// whose reply then hands keys to nobody.
//
// Thread safety: every member may be called from any thread; one mutex
// guards the table.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kandro::client {

// The users of `listed` that `asked` names, each once, in `listed`'s order.
std::vector<std::string> askedAndListed(const std::vector<std::string>& asked,
                                        const std::vector<std::string>& listed);

class AskedMembers {
 public:
  static constexpr size_t kMaxPending = 256;

  struct Asked {
    std::string group;
    std::vector<std::string> members;
  };

  // Keeps what the request `reqID` asked for, replacing an earlier entry of
  // the same id.
  void keep(const std::string& reqID, Asked asked);
  // The request's entry, removed; nothing when none is kept.
  std::optional<Asked> take(const std::string& reqID);
  void drop(const std::string& reqID);
  size_t size();

 private:
  std::mutex mu_;
  std::map<std::string, Asked> byID_;  // guarded by mu_
  std::deque<std::string> order_;      // guarded by mu_; the ids of byID_, oldest first
};

}  // namespace kandro::client
