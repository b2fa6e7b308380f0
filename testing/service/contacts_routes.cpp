#include "testing/service/contacts_routes.h"

#include <algorithm>
#include <vector>

namespace kandro::testing {

using json = nlohmann::json;

namespace {
constexpr uint16_t kContacts = 41;
}  // namespace

bool ContactsRoutes::blocks(const std::string& owner, const std::string& other) const {
  auto it = books_.find(owner);
  return it != books_.end() && it->second.blocked.count(other) > 0;
}

void ContactsRoutes::onFrame(const RouteContext& ctx, std::string_view payload) {
  json req = json::parse(payload, nullptr, false);
  if (!req.is_object()) return;
  const std::string op = req.value("op", "");
  json answer = {{"op", op}};
  if (auto id = req.value("req_id", ""); !id.empty()) answer["req_id"] = id;
  Book& book = books_[ctx.user];
  if (op == "upsert") {
    upsert(book, req, answer);
  } else if (op == "sync") {
    sync(book, req, answer);
  } else if (op == "block") {
    const json block = req.value("block", json::object());
    const std::string who = block.value("kandro_id", "");
    if (who.empty() || who == ctx.user) {
      answer["error"] = "cannot block this user";
    } else if (block.value("blocked", false)) {
      book.blocked.insert(who);
    } else {
      book.blocked.erase(who);
    }
  } else if (op == "privacy") {
    if (auto p = req.find("privacy"); p != req.end() && p->is_object()) {
      book.hideActivity = p->value("hide_activity", false);
    }
    answer["privacy"] = {{"hide_activity", book.hideActivity}};
  } else {
    answer["error"] = "unknown op";
  }
  ctx.reply(kContacts, answer.dump());
}

void ContactsRoutes::upsert(Book& book, const json& req, json& answer) {
  const json contacts = req.value("contacts", json::array());
  if (!contacts.is_array() || contacts.empty() || contacts.size() > kMaxUpsert) {
    answer["error"] = "upsert takes 1 to 200 contacts";
    return;
  }
  json rejected = json::array();
  for (size_t i = 0; i < contacts.size(); ++i) {
    const json& c = contacts[i];
    const std::string id = c.is_object() ? c.value("kandro_id", "") : "";
    auto reject = [&](const char* why) {
      rejected.push_back({{"index", i}, {"kandro_id", id}, {"error", why}});
    };
    if (id.empty()) {
      reject("missing kandro_id");
      continue;
    }
    auto it = book.contacts.find(id);
    if (it != book.contacts.end() &&
        it->second.record.value("updated_at", int64_t{0}) > c.value("updated_at", int64_t{0})) {
      reject("older than the stored record");
      continue;
    }
    if (it == book.contacts.end() && book.contacts.size() >= kMaxContacts) {
      reject("too many contacts");
      continue;
    }
    book.contacts[id] = Stored{c, ++book.seq};
  }
  if (!rejected.empty()) answer["rejected"] = rejected;
  answer["cursor"] = {{"seq", book.seq}, {"stream_created", kStreamCreated}};
}

void ContactsRoutes::sync(const Book& book, const json& req, json& answer) const {
  uint64_t after = 0;
  if (auto c = req.find("cursor"); c != req.end() && c->is_object() &&
                                   c->value("stream_created", int64_t{0}) == kStreamCreated) {
    after = c->value("seq", uint64_t{0});
  }
  std::vector<const Stored*> changed;
  for (const auto& [id, s] : book.contacts) {
    if (s.seq > after) changed.push_back(&s);
  }
  std::sort(changed.begin(), changed.end(),
            [](const Stored* a, const Stored* b) { return a->seq < b->seq; });
  json list = json::array();
  uint64_t last = after;
  for (size_t i = 0; i < changed.size() && i < kSyncPage; ++i) {
    list.push_back(changed[i]->record);
    last = changed[i]->seq;
  }
  if (!list.empty()) answer["contacts"] = list;
  if (changed.size() > kSyncPage) answer["more"] = true;
  answer["cursor"] = {{"seq", last}, {"stream_created", kStreamCreated}};
}

}  // namespace kandro::testing
