// The loopback service's key backups (frame type 42, ops "backup_get",
// "backup_put", "codeword_set" and "backup_delete"): one sealed backup per
// account with its version, and the codeword proof that every request must
// carry once one is on record. A codeword change needs the account password
// once a codeword exists. It keeps only what the client sealed: it never
// holds or needs a backup key.
//
// Switches let tests make it refuse the next requests of an op with a given
// error (and retry_after), or leave every backup request unanswered.
//
// Thread safety: every operation may be called from any thread; one mutex
// guards the backups and is never held while frames are sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kandro::testing {

class BackupRoutes {
 public:
  using PasswordCheck = std::function<bool(const std::string& user, const std::string& password)>;

  // True when `payload` is a backup request of `user` (answered in
  // `replies`, or kept back by a switch); false for any other keys request.
  bool onFrame(const std::string& user, std::string_view payload,
               const PasswordCheck& passwordMatches, std::vector<std::vector<uint8_t>>& replies);

  // The next `times` requests of `user` with `op` are refused with `error`.
  void refuseNext(const std::string& user, const std::string& op, const std::string& error,
                  int64_t retryAfter = 0, int times = 1);
  // While set, backup requests of `user` go unanswered.
  void silence(const std::string& user, bool on);

  // The stored sealed backup of `user` (JSON, "" when none) and its version.
  std::string stored(const std::string& user) const;
  uint64_t version(const std::string& user) const;
  // Backup requests received from `user` with this op.
  size_t requests(const std::string& user, const std::string& op) const;

 private:
  struct Account {
    std::string sealed;
    uint64_t version = 0;
    std::string proof;  // the codeword proof on record
    int wrong = 0;      // wrong proofs in a row
  };
  struct Refusal {
    std::string error;
    int64_t retryAfter = 0;
    int left = 1;  // requests still to refuse
  };

  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;                          // guarded by mu_
  std::map<std::pair<std::string, std::string>, Refusal> refusals_;  // guarded by mu_
  std::map<std::string, bool> silent_;                               // guarded by mu_
  std::map<std::pair<std::string, std::string>, size_t> ops_;        // guarded by mu_
};

}  // namespace kandro::testing
