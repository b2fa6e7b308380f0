// The identity service's state file: accounts (with their hashed secrets and
// their last seen), open sessions (with refresh-token digests), the sessions
// ended with the order to wipe and the names of deleted accounts. Registrations in progress, mailed
// tokens and access tokens stay in memory only.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "testing/service/atomic_file.h"
#include "testing/service/identity_service.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr int kStateVersion = 1;

const std::string& text(const json& o, const char* key) {
  static const std::string empty;
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get_ref<const std::string&>() : empty;
}

int64_t number(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

std::string IdentityService::encodeStateLocked() const {
  json accounts = json::object();
  for (const auto& [name, a] : accounts_) {
    accounts[name] = {{"email", a.email},
                      {"password_salt", a.password.salt},
                      {"password_hash", a.password.hash},
                      {"codeword_salt", a.codeword.salt},
                      {"codeword_hash", a.codeword.hash},
                      {"codeword_proof", a.codewordProof},
                      {"terms_accepted", a.termsAccepted},
                      {"terms_accepted_at", a.termsAcceptedAt},
                      {"last_seen", a.lastSeenMs}};
  }
  json sessions = json::object();
  for (const auto& [id, s] : sessions_) {
    sessions[id] = {{"user", s.user},
                    {"refresh_sha256", s.refreshHash},
                    {"device_label", s.deviceLabel},
                    {"platform", s.platform},
                    {"app_version", s.appVersion},
                    {"created_at", s.createdAt},
                    {"refreshed_at", s.refreshedAt}};
  }
  json state = {{"version", kStateVersion},  {"password_hash", "argon2id"},
                {"accounts", accounts},      {"sessions", sessions},
                {"wiped_sessions", erased_}, {"deleted_accounts", deleted_}};
  return state.dump(2) + "\n";
}

std::string IdentityService::decodeStateLocked(const std::string& textIn) {
  json state = kandro::json::parse(textIn, kandro::json::kLargeDocumentLimits).value_or(json());
  if (!state.is_object() || number(state, "version") != kStateVersion ||
      text(state, "password_hash") != "argon2id" || !state.value("accounts", json()).is_object() ||
      !state.value("sessions", json()).is_object()) {
    return "not a state file of this service";
  }
  std::map<std::string, Account> accounts;
  for (const auto& [name, o] : state["accounts"].items()) {
    if (!o.is_object() || name.empty()) return "bad account \"" + name + "\"";
    Account a;
    a.email = text(o, "email");
    a.password = {text(o, "password_salt"), text(o, "password_hash")};
    a.codeword = {text(o, "codeword_salt"), text(o, "codeword_hash")};
    a.codewordProof = text(o, "codeword_proof");
    a.termsAccepted = text(o, "terms_accepted");
    a.termsAcceptedAt = number(o, "terms_accepted_at");
    a.lastSeenMs = number(o, "last_seen");
    accounts[name] = std::move(a);
  }
  std::map<std::string, SessionRec> sessions;
  for (const auto& [id, o] : state["sessions"].items()) {
    if (!o.is_object() || !accounts.count(text(o, "user"))) return "bad session \"" + id + "\"";
    SessionRec s;
    s.user = text(o, "user");
    s.refreshHash = text(o, "refresh_sha256");
    s.deviceLabel = text(o, "device_label");
    s.platform = text(o, "platform");
    s.appVersion = text(o, "app_version");
    s.createdAt = number(o, "created_at");
    s.refreshedAt = number(o, "refreshed_at");
    sessions[id] = std::move(s);
  }
  std::set<std::string> wiped;
  for (const auto& id : state.value("wiped_sessions", json::array())) {
    if (id.is_string()) wiped.insert(id.get<std::string>());
  }
  std::set<std::string> deleted;
  for (const auto& name : state.value("deleted_accounts", json::array())) {
    if (name.is_string()) deleted.insert(name.get<std::string>());
  }
  accounts_ = std::move(accounts);
  sessions_ = std::move(sessions);
  erased_ = std::move(wiped);
  deleted_ = std::move(deleted);
  return {};
}

std::string IdentityService::useStateFile(const std::string& path) {
  std::lock_guard lk(mu_);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    if (!in) return "cannot read " + path;
    if (std::string why = decodeStateLocked(all.str()); !why.empty()) {
      return path + ": " + why;
    }
    lastSaved_ = all.str();
  } else if (ec) {
    return "cannot read " + path + ": " + ec.message();
  }
  statePath_ = path;
  persistLocked();
  return {};
}

void IdentityService::persistLocked() {
  if (statePath_.empty()) return;
  std::string state = encodeStateLocked();
  if (state == lastSaved_) return;
  if (std::string why = writeFileAtomically(statePath_, state); !why.empty()) {
    // Kept in memory; the next change tries again.
    std::cerr << "kandro-test-service: " << why << std::endl;
    return;
  }
  lastSaved_ = std::move(state);
}

}  // namespace kandro::testing
