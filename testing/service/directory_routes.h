// The loopback service's key directory (frame type 42): one signed directory
// record per account, kept exactly as published. "put" takes a record of the
// sender's own account whose epoch and version rise (else "conflict" with the
// current record and the lowest epoch the next record may carry), "get" and
// "get_batch" answer records, "gone" names and "more" names, and a new record
// is pushed to the account's other sessions. A "put" that carries the account
// password (a key reset) is taken only when the password is the account's.
// "link" forwards a device-link message to the other sessions of the same
// account only, never to another user. It checks only the record's shape: it
// never holds or needs a private key.
//
// Switches let tests make it misbehave: keep answers back, leave names in
// "more", answer an older record, forget a record or raise the lowest epoch.
//
// Thread safety: every operation may be called from any thread; one mutex
// guards the directory and is never held while frames are sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"

namespace kandro::testing {

class DirectoryRoutes {
 public:
  static bool handles(uint16_t type) { return type == 42; }
  // Whether `password` is `user`'s account password.
  using PasswordCheck = std::function<bool(const std::string& user, const std::string& password)>;

  // One keys request from `user` on connection `sessionId`.
  void onFrame(const std::string& user, uint64_t sessionId, std::string_view payload,
               const PasswordCheck& passwordMatches, const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions,
               std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
               std::vector<std::vector<uint8_t>>& replies);

  // Requests from `user` go unanswered while set.
  void holdAnswers(const std::string& user, bool hold);
  // The next "get_batch" answer leaves its last `count` asked names in "more".
  void leaveInMore(size_t count);
  // The next answer carrying `user`'s record carries the one before it.
  void answerOlderOnce(const std::string& user);
  // Forgets `user`'s record (keeping it as history for answerOlderOnce); the
  // account counts as gone until its next put.
  void forget(const std::string& user);
  // The lowest epoch `user`'s next record may carry.
  void setMinEpoch(const std::string& user, uint32_t epoch);
  // Puts accepted so far for `user`, and the current record (JSON, "" when
  // none).
  size_t puts(const std::string& user) const;
  std::string record(const std::string& user) const;
  // Keys requests received from `user` with this op.
  size_t requests(const std::string& user, const std::string& op) const;

 private:
  struct Account {
    std::vector<std::string> records;  // every accepted record, oldest first
    bool gone = false;                 // forgotten: the records stay as history
    uint32_t epoch = 0;
    uint64_t version = 0;
    std::string accountKey;
    uint32_t minEpoch = 0;
    size_t puts = 0;
  };

  std::string current(const std::string& user);

  mutable std::mutex mu_;
  std::map<std::string, Account> accounts_;                    // guarded by mu_
  std::set<std::string> held_;                                 // guarded by mu_
  size_t leaveInMore_ = 0;                                     // guarded by mu_
  std::set<std::string> older_;                                // guarded by mu_
  std::map<std::pair<std::string, std::string>, size_t> ops_;  // guarded by mu_
};

}  // namespace kandro::testing
