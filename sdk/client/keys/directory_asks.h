// DirectoryAsks: the key manager's requests to the directory that wait for
// their answer, by request id: what each asks (the own record, a
// publication, peers' records, a key reset), which users it names, when it
// went out and its try count; and the users whose ask waits for a retry
// timer. The watch asks the unanswered ones again; a user with an ask out or
// waiting is asked by that chain only.
//
// Thread safety: none of its own; it belongs to the key directory's Asking
// and is reached only within the directory's steps on the key
// manager's queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"

namespace kandro::client {

class DirectoryAsks {
 public:
  explicit DirectoryAsks(concurrency::Clock& clock) : clock_(clock) {}
  DirectoryAsks(const DirectoryAsks&) = delete;
  DirectoryAsks& operator=(const DirectoryAsks&) = delete;

  struct Ask {
    std::string kind;  // empty: no request had this id
    std::vector<std::string> users;
    int tries = 0;
  };

  // A request gone out now with its try count, watched for its answer;
  // `users` when it names any.
  void expect(const std::string& id, const std::string& kind, const std::vector<std::string>* users,
              int tries);
  // A request that waits for its answer but is never asked again.
  void expectUnwatched(const std::string& id, const std::string& kind);
  // Takes the request an answer of this id answers (none for an empty id).
  Ask take(const std::string& id);
  void forget(const std::string& id);
  bool expected(const std::string& id) const;
  // Watched requests wait.
  bool watching() const;
  // The requests of this kind that wait.
  size_t outstanding(const std::string& kind) const;
  // The user is named by a request that waits, or waits for a re-ask.
  bool askingFor(const std::string& user) const;
  // A "peers" request that waits names the user.
  bool peersAsked(const std::string& user) const;

  // The users whose re-ask waits for its timer.
  bool reasking(const std::string& user) const;
  // Marks these users; those not marked before, in the given order.
  std::vector<std::string> markReasking(const std::vector<std::string>& users);
  void unmarkReasking(const std::vector<std::string>& users);

  // Takes every watched request (a start); the users the "peers" ones named,
  // by request id.
  std::vector<std::string> takeWatchedPeers();
  // Takes the watched requests that went out at least `delay(tries)` ago, by
  // request id.
  std::vector<Ask> takeDue(concurrency::TimePoint now, std::chrono::seconds (*delay)(int tries));

 private:
  struct Sent {
    concurrency::TimePoint at;
    int tries = 0;
  };
  void forgetEntry(const std::string& id);

  concurrency::Clock& clock_;
  std::map<std::string, std::string> kinds_;
  std::map<std::string, std::vector<std::string>> users_;
  std::map<std::string, Sent> sent_;
  std::set<std::string> reasking_;
};

}  // namespace kandro::client
