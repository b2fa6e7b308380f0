// PeerRecords: the peers' states this device keeps (the accepted record, the
// rollback guard and the verified mark), cached over the app's key store, and
// when each peer was last answered about.
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key
// manager's queue.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "sdk/client/keys/keys_identity.h"
#include "sdk/client/keys/keys_store.h"

namespace kandro::client {

class PeerRecords {
 public:
  PeerRecords(const std::string& user, std::shared_ptr<E2EEStore> store)
      : user_(user), store_(std::move(store)) {}
  PeerRecords(const PeerRecords&) = delete;
  PeerRecords& operator=(const PeerRecords&) = delete;

  // A peer's state from the cache, else from the store (its record checked
  // again); none when neither holds one.
  std::shared_ptr<E2EEPeer> peer(const std::string& user);
  // The verified record of a peer, if known; it stays while the state is
  // cached.
  const e2ee::Record* record(const std::string& user);
  // Caches `state` and stores it; the cache holds it even when the save fails.
  Status save(const std::string& user, std::shared_ptr<E2EEPeer> state);
  // Drops the peer's state from the cache and the store, and when it was
  // answered about.
  Status forget(const std::string& user);
  // The users whose states are cached.
  std::vector<std::string> cached() const;

  // When the service last answered about `user` (none: never asked).
  std::optional<concurrency::TimePoint> checkedAt(const std::string& user) const;
  void checked(const std::string& user, concurrency::TimePoint at) { checked_[user] = at; }

 private:
  const std::string& user_;
  const std::shared_ptr<E2EEStore> store_;
  std::map<std::string, std::shared_ptr<E2EEPeer>> peers_;
  std::map<std::string, concurrency::TimePoint> checked_;
};

}  // namespace kandro::client
