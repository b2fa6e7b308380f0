#include "testing/service/backup_routes.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/service_core.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kKeys = 42;
// Wrong codeword proofs in a row before the service stops answering them.
constexpr int kMaxWrongProofs = 5;
constexpr int64_t kLockedFor = 300;
// The largest sealed backup taken.
constexpr size_t kMaxSealedBytes = 790000;

bool isBackupOp(const std::string& op) {
  return op == "backup_get" || op == "backup_put" || op == "codeword_set" || op == "backup_delete";
}

}  // namespace

bool BackupRoutes::onFrame(const std::string& user, std::string_view payload,
                           const PasswordCheck& passwordMatches,
                           std::vector<std::vector<uint8_t>>& replies) {
  json req = kandro::json::parse(payload).value_or(json());
  if (!req.is_object()) return false;
  const std::string op = req.value("op", "");
  if (!isBackupOp(op)) return false;
  std::lock_guard lk(mu_);
  ++ops_[{user, op}];
  if (silent_[user]) return true;
  json answer = {{"op", "result"}};
  if (req.contains("req_id") && req["req_id"].is_string()) answer["req_id"] = req["req_id"];
  auto refuse = [&](const std::string& error, int64_t retryAfter = 0) {
    answer["op"] = "error";
    answer["error"] = error;
    if (retryAfter != 0) answer["retry_after"] = retryAfter;
  };
  Account& acc = accounts_[user];
  const std::string auth = req.value("codeword_auth", "");

  if (auto r = refusals_.find({user, op}); r != refusals_.end()) {
    refuse(r->second.error, r->second.retryAfter);
    if (--r->second.left <= 0) refusals_.erase(r);
  } else if (op == "backup_get") {
    if (!acc.proof.empty() && auth != acc.proof) {
      if (++acc.wrong > kMaxWrongProofs) {
        refuse("too_many_attempts", kLockedFor);
      } else {
        refuse("invalid_codeword");
      }
    } else {
      acc.wrong = 0;
      if (!acc.sealed.empty()) answer["backup"] = kandro::json::parse(acc.sealed).value_or(json());
    }
  } else if (op == "backup_delete") {
    acc.sealed.clear();
  } else {
    const json backup = req.value("backup", json());
    const bool shaped = backup.is_object() && backup.contains("ver") &&
                        backup["ver"].is_number_unsigned() && !auth.empty();
    if (!shaped) {
      refuse("bad_request");
    } else if (op == "backup_put" && !acc.proof.empty() && auth != acc.proof) {
      refuse("key_changed");
    } else if (op == "codeword_set" && !acc.proof.empty() && req.value("password", "").empty()) {
      refuse("password_required");
    } else if (op == "codeword_set" && !acc.proof.empty() &&
               !passwordMatches(user, req.value("password", ""))) {
      refuse("invalid_password");
    } else if (backup.dump().size() > kMaxSealedBytes) {
      refuse("too_large");
    } else if (backup["ver"].get<uint64_t>() <= acc.version) {
      refuse("stale");
    } else {
      acc.sealed = backup.dump();
      acc.version = backup["ver"].get<uint64_t>();
      acc.proof = auth;
      acc.wrong = 0;
    }
  }
  replies.push_back(encodeFrame(kKeys, 0, 0, answer.dump()));
  return true;
}

void BackupRoutes::refuseNext(const std::string& user, const std::string& op,
                              const std::string& error, int64_t retryAfter, int times) {
  std::lock_guard lk(mu_);
  refusals_[{user, op}] = Refusal{error, retryAfter, times};
}

void BackupRoutes::silence(const std::string& user, bool on) {
  std::lock_guard lk(mu_);
  silent_[user] = on;
}

std::string BackupRoutes::stored(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? "" : it->second.sealed;
}

uint64_t BackupRoutes::version(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? 0 : it->second.version;
}

size_t BackupRoutes::requests(const std::string& user, const std::string& op) const {
  std::lock_guard lk(mu_);
  auto it = ops_.find({user, op});
  return it == ops_.end() ? 0 : it->second;
}

}  // namespace kandro::testing
