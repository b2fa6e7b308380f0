// The file keys of the items this client sent sealed, by file id, with the
// digest of what each sealed.
//
// A sealed item's message travels under its file id, and the peer drops a
// message whose id it has already had. An item sent again under its id (the
// app's Resend after a cancel, a failure or a restart) therefore has to open
// with the key of the message the peer may already hold: the same content
// under the same id is sealed again under the key of its first send, which
// makes the new stream the old one byte for byte (sealing is deterministic).
// Other content under an id already used gets a fresh key, so that a key never
// seals two different files. A key is remembered with the digest of the bytes
// it sealed, taken in the pass that sealed them.
//
// The keys live in memory only, for the client's life, and are wiped when
// forgotten. Thread safety: every operation may be called from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "pkg/e2ee/bytes.h"

namespace kandro::client {

class SentFileKeys {
 public:
  // The most items remembered; the oldest is forgotten first.
  static constexpr size_t kMaxItems = 4096;

  // Whether a key is remembered for `fileID`.
  bool holds(const std::string& fileID);
  // The key that sealed content of `digest` (its SHA-256 as hex) under
  // `fileID`, if that is the content remembered for the id.
  std::optional<e2ee::Bytes> keyOf(const std::string& fileID, const std::string& digest);
  // `key` sealed content of `digest` under `fileID`: it replaces what the id
  // had.
  void remember(const std::string& fileID, const std::string& digest, const e2ee::Bytes& key);

 private:
  struct Item {
    std::string digest;
    e2ee::Bytes key;
  };
  std::mutex mu_;
  std::map<std::string, Item> items_;  // guarded by mu_
  std::deque<std::string> order_;      // guarded by mu_; oldest first
};

}  // namespace kandro::client
