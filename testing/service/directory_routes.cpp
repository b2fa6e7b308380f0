#include "testing/service/directory_routes.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

namespace kandro::testing {

using json = nlohmann::json;

namespace {

constexpr uint16_t kKeys = 42;

bool isUnsigned(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_unsigned();
}

}  // namespace

std::string DirectoryRoutes::current(const std::string& user) {
  auto it = accounts_.find(user);
  if (it == accounts_.end() || it->second.records.empty() || it->second.gone) return "";
  const auto& recs = it->second.records;
  if (older_.erase(user) != 0 && recs.size() >= 2) return recs[recs.size() - 2];
  return recs.back();
}

void DirectoryRoutes::onFrame(
    const std::string& user, uint64_t sessionId, std::string_view payload,
    const PasswordCheck& passwordMatches, const std::vector<ConnectionRecord>& records,
    std::map<uint64_t, std::weak_ptr<Session>>& sessions,
    std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>& out,
    std::vector<std::vector<uint8_t>>& replies) {
  json req = kandro::json::parse(payload).value_or(json());
  std::lock_guard lk(mu_);
  if (!req.is_object()) {
    replies.push_back(
        encodeFrame(kKeys, 0, 0, json{{"op", "error"}, {"error", "bad_request"}}.dump()));
    return;
  }
  const std::string op = req.value("op", "");
  ++ops_[{user, op}];
  if (held_.count(user) != 0) return;
  json answer = {{"op", "result"}};
  if (req.contains("req_id") && req["req_id"].is_string()) answer["req_id"] = req["req_id"];

  if (op == "get") {
    const std::string who = req.value("username", "").empty() ? user : req.value("username", "");
    const std::string rec = current(who);
    if (rec.empty()) {
      answer["gone"] = json::array({who});
      if (who == user && accounts_[who].minEpoch != 0)
        answer["min_epoch"] = accounts_[who].minEpoch;
    } else {
      answer["records"] = json::array({kandro::json::parse(rec).value_or(json())});
    }
  } else if (op == "get_batch") {
    const json have = req.value("have", json::object());
    if (!have.is_object() || have.empty() || have.size() > 200) {
      answer = {{"op", "error"}, {"req_id", answer.value("req_id", "")}, {"error", "bad_request"}};
    } else {
      std::vector<std::string> names;
      for (auto it = have.begin(); it != have.end(); ++it) names.push_back(it.key());
      const size_t more = std::min(leaveInMore_, names.size());
      leaveInMore_ = 0;
      json recs = json::array(), gone = json::array(), left = json::array();
      for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (i >= names.size() - more) {
          left.push_back(name);
          continue;
        }
        auto acc = accounts_.find(name);
        const bool known =
            acc != accounts_.end() && !acc->second.records.empty() && !acc->second.gone;
        if (!known) {
          gone.push_back(name);
          continue;
        }
        const json& hv = have[name];
        const bool same = hv.is_object() && hv.value("e", 0u) == acc->second.epoch &&
                          hv.value("v", uint64_t{0}) == acc->second.version;
        if (!same || older_.count(name) != 0)
          recs.push_back(kandro::json::parse(current(name)).value_or(json()));
      }
      if (!recs.empty()) answer["records"] = recs;
      if (!gone.empty()) answer["gone"] = gone;
      if (!left.empty()) answer["more"] = left;
    }
  } else if (op == "put") {
    const json rec = req.value("record", json());
    const bool shaped = rec.is_object() && rec.value("user", "") == user &&
                        isUnsigned(rec, "epoch") && isUnsigned(rec, "version") &&
                        rec.contains("account_key") && rec["account_key"].is_string() &&
                        rec.contains("sig") && rec.contains("devices") && rec["devices"].is_array();
    const bool withPassword = req.contains("password");
    const std::string password = req.value("password", "");
    // Replacing the account key of a published record (a key reset) needs
    // the account password; the first record of an account and a new
    // version under the same key do not.
    auto known = accounts_.find(user);
    const bool replacesKey = shaped && known != accounts_.end() && !known->second.records.empty() &&
                             !known->second.gone &&
                             rec["account_key"].get<std::string>() != known->second.accountKey;
    if (!shaped) {
      answer = {{"op", "error"}, {"req_id", answer.value("req_id", "")}, {"error", "bad_request"}};
    } else if ((withPassword || replacesKey) &&
               (!passwordMatches || !passwordMatches(user, password))) {
      answer = {
          {"op", "error"}, {"req_id", answer.value("req_id", "")}, {"error", "invalid_password"}};
    } else {
      Account& acc = accounts_[user];
      const auto epoch = rec["epoch"].get<uint32_t>();
      const auto version = rec["version"].get<uint64_t>();
      const std::string key = rec["account_key"].get<std::string>();
      const bool has = !acc.records.empty() && !acc.gone;
      const bool rises = !has || epoch > acc.epoch ||
                         (epoch == acc.epoch && key == acc.accountKey && version > acc.version);
      if (!rises || epoch < acc.minEpoch) {
        answer["op"] = "error";
        answer["error"] = "conflict";
        if (has)
          answer["records"] =
              json::array({kandro::json::parse(acc.records.back()).value_or(json())});
        if (acc.minEpoch != 0) answer["min_epoch"] = acc.minEpoch;
      } else {
        acc.records.push_back(rec.dump());
        acc.gone = false;
        acc.epoch = epoch;
        acc.version = version;
        acc.accountKey = key;
        ++acc.puts;
        answer["records"] = json::array({rec});
        // The account's other sessions hear of the new record at once.
        const std::string push = json{{"op", "result"}, {"records", json::array({rec})}}.dump();
        for (const auto& r : records) {
          if (r.user != user || r.closed || r.id == sessionId) continue;
          auto s = sessions.find(r.id);
          if (s == sessions.end()) continue;
          if (auto target = s->second.lock())
            out.emplace_back(target, encodeFrame(kKeys, 0, 0, push));
        }
      }
    }
  } else if (op == "link" && req.contains("link")) {
    const std::string push = json{{"op", "link"}, {"link", req["link"]}}.dump();
    for (const auto& r : records) {
      if (r.user != user || r.closed || r.id == sessionId) continue;
      auto s = sessions.find(r.id);
      if (s == sessions.end()) continue;
      if (auto target = s->second.lock()) out.emplace_back(target, encodeFrame(kKeys, 0, 0, push));
    }
  } else {
    answer = {{"op", "error"}, {"req_id", answer.value("req_id", "")}, {"error", "unknown_op"}};
  }
  if (answer.value("req_id", "").empty()) answer.erase("req_id");
  replies.push_back(encodeFrame(kKeys, 0, 0, answer.dump()));
}

void DirectoryRoutes::holdAnswers(const std::string& user, bool hold) {
  std::lock_guard lk(mu_);
  if (hold) {
    held_.insert(user);
  } else {
    held_.erase(user);
  }
}

void DirectoryRoutes::leaveInMore(size_t count) {
  std::lock_guard lk(mu_);
  leaveInMore_ = count;
}

void DirectoryRoutes::answerOlderOnce(const std::string& user) {
  std::lock_guard lk(mu_);
  older_.insert(user);
}

void DirectoryRoutes::forget(const std::string& user) {
  std::lock_guard lk(mu_);
  accounts_[user].gone = true;
}

void DirectoryRoutes::setMinEpoch(const std::string& user, uint32_t epoch) {
  std::lock_guard lk(mu_);
  accounts_[user].minEpoch = epoch;
}

size_t DirectoryRoutes::puts(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? 0 : it->second.puts;
}

std::string DirectoryRoutes::record(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  if (it == accounts_.end() || it->second.records.empty() || it->second.gone) return "";
  return it->second.records.back();
}

size_t DirectoryRoutes::requests(const std::string& user, const std::string& op) const {
  std::lock_guard lk(mu_);
  auto it = ops_.find({user, op});
  return it == ops_.end() ? 0 : it->second;
}

}  // namespace kandro::testing
