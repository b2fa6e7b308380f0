// The app's key store as the key manager sees it, and an in-memory store.
//
// Every key the key manager uses is the own user id, "/", and a name
// ("identity", "peer." + user id, ...). Load answers empty bytes and no error
// when nothing is stored under a key.
//
// Thread safety: implementations must accept calls from any thread; the key
// manager calls them under its own lock, one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::client {

class E2EEStore {
 public:
  virtual ~E2EEStore() = default;
  virtual Result<std::vector<uint8_t>> Load(const std::string& key) = 0;
  virtual Status Save(const std::string& key, std::span<const uint8_t> bytes) = 0;
};

// Keeps everything in memory; switches make loads or saves fail for tests.
class MemoryKeyStore final : public E2EEStore {
 public:
  Result<std::vector<uint8_t>> Load(const std::string& key) override;
  Status Save(const std::string& key, std::span<const uint8_t> bytes) override;

  // Fails every later Load (Save) with `err`; an empty error clears it.
  void failLoads(Error err);
  void failSaves(Error err);
  // The same for the one key `key` only.
  void failLoadsOf(const std::string& key, Error err);
  void failSavesOf(const std::string& key, Error err);
  // What is stored under `key` as text ("" when nothing).
  std::string text(const std::string& key) const;
  void put(const std::string& key, std::string_view text);
  size_t saves() const;

 private:
  // A store is called from any thread (see E2EEStore), not only the queue's steps.
  mutable std::mutex mu_;
  std::map<std::string, std::vector<uint8_t>> items_;     // guarded by mu_
  Error loadErr_, saveErr_;                               // guarded by mu_
  std::map<std::string, Error> keyLoadErr_, keySaveErr_;  // guarded by mu_
  size_t saves_ = 0;                                      // guarded by mu_
};

}  // namespace kandro::client
