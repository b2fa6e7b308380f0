// PeerWaits: the tasks that wait for the next answer about a user's record
// before they decide: a call's set-up that waits for the callee's keys, and
// the group work that waits for the records it asked for. A waiter holds a
// signal, released when the service answers about the user (with a record,
// or saying there is none).
//
// The records and the requests for them are the key manager's directory; the
// waits read and ask through WaitsDirectory, and the directory hands the
// users answered about to answered() once it has let its lock go.
//
// Thread safety: every operation may be called from any thread. The waits
// have no lock of their own: their list is read and changed only within a
// step of the directory (WaitsDirectory::serially, under the directory's
// lock), so a wait decided on goes on the list in the same step as the
// decision, and an answer that step did not see comes to answered()
// afterwards and finds the wait. What the directory decides for a wait is
// carried out after the step.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "sdk/client/keys/keys_actions.h"

namespace kandro::client {

// What the waits ask of the directory. serially runs a block as one step of
// the directory (a turn on the key manager's queue); mustWait and withRecords are called only
// within such a step, and mustWait adds the work it decided to `a`.
class WaitsDirectory {
 public:
  virtual void serially(const std::function<void()>& step) = 0;
  // Whether a task that needs the user's record waits for the next answer
  // about the user: not when the record is held or the service answered
  // within `freshness`. A held record not answered about within `freshness`
  // is asked again in the background; a missing one is asked when
  // `firstWaiter` (the others wait for that same answer).
  virtual bool mustWait(const std::string& user, concurrency::Duration freshness, bool firstWaiter,
                        KeysActions& a) = 0;
  // Of `users`, those whose record is held, in the given order.
  virtual std::vector<std::string> withRecords(const std::vector<std::string>& users) = 0;
  // Carries out what the directory decided; called without any part's lock.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~WaitsDirectory() = default;
};

class PeerWaits {
 public:
  PeerWaits(WaitsDirectory& directory, concurrency::Clock& clock);
  PeerWaits(const PeerWaits&) = delete;
  PeerWaits& operator=(const PeerWaits&) = delete;

  // A signal released when the next answer about the user arrives; none when
  // the caller can decide at once (a record is held, or the service said
  // within `freshness` that there is none).
  std::optional<concurrency::Signal> await(const std::string& user,
                                           concurrency::Duration freshness);
  // Takes a wait off the list (its task stopped waiting); nothing if it is
  // not there.
  void drop(const std::string& user, const concurrency::Signal& signal);
  // Waits, at most `limit` in all, for the records of these users (asked
  // already); those whose record is known afterwards, in the given order.
  std::vector<std::string> waitAsked(const std::vector<std::string>& users,
                                     concurrency::Duration limit, const concurrency::Context& stop);

  // The directory's side: the service answered about these users, and
  // whether a task waits for any of them.
  void answered(const std::vector<std::string>& users);
  bool waitsForAny(const std::vector<std::string>& users);

 private:
  WaitsDirectory& directory_;
  concurrency::Clock& clock_;

  // Within the directory's steps only.
  std::map<std::string, std::vector<concurrency::Signal>> waits_;
};

}  // namespace kandro::client
