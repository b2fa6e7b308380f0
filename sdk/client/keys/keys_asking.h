// Asking: the key directory's requests to the service: the own record, the
// peers' records in batches, the asks again after a failed send or an
// unanswered request, and the watch pass that finds the unanswered ones and
// gives up held direct sends.
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key
// manager's queue. Its timer bodies take their turn
// themselves.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "sdk/client/keys/directory_asks.h"
#include "sdk/client/keys/keys_actions.h"

namespace kandro::client {

class KeyDirectory;

class Asking {
 public:
  Asking(KeyDirectory& directory, concurrency::Clock& clock)
      : directory_(directory), asks_(clock) {}
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;

  // The requests gone out and the users waiting for a re-ask.
  DirectoryAsks& asks() { return asks_; }
  const DirectoryAsks& asks() const { return asks_; }

  void own(int tries, KeysActions& a);
  void peers(const std::vector<std::string>& users, int tries, KeysActions& a);
  // Asks for `peer` unless a request for it is out already.
  void once(const std::string& peer, KeysActions& a);
  // Asks `users` again with try 0 after `delay`, leaving out those already
  // waiting for a re-ask.
  void again(std::chrono::seconds delay, const std::vector<std::string>& users);
  // Records a request gone out and arms the watch.
  void expect(const std::string& id, const std::string& kind, const std::vector<std::string>* users,
              int tries);
  // A request that could not be sent is asked again later (a publication is
  // dropped).
  void notSent(const std::string& id, KeysActions::Ask ask, const Error& err);

  // Runs `work` in a step of the directory after `delay`, as one step of the
  // direct sealing; nothing once stopped.
  void after(std::chrono::seconds delay, std::function<void(KeysActions&)> work);
  // Arms the watch while requests or sends wait; `heldSends`: group sends
  // wait at a group's entry.
  void armWatch(bool heldSends = false);
  // Ends the watch when no request and no send waits any more.
  void heldSendsLeft(bool held);
  void stopWatch();

 private:
  void later(int tries, const std::string& kind, const Error& err, KeysActions::Ask retry);
  void watch();

  KeyDirectory& directory_;
  DirectoryAsks asks_;
  concurrency::TimerQueue::TimerId watchTimer_ = 0;
};

}  // namespace kandro::client
