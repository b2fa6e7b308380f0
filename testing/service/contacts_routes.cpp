#include "testing/service/contacts_routes.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/frame/json_record.h"
#include "testing/service/stream_sequence.h"
#include "testing/service/wall_clock.h"

namespace kandro::testing {

namespace f = kandro::frame;

namespace {

constexpr uint16_t kContacts = 41;

std::string encode(const f::ContactsResponse& r) {
  auto body = f::encodeJson(r);
  if (!body.ok()) return R"({"op":"error","error":"internal_error"})";
  if (r.Contacts.empty()) return *body;
  // Every record states its block state, "false" included (the frame encoder
  // leaves a false flag out), so that no client has to guess from absence.
  nlohmann::json doc = kandro::json::parse(*body).value_or(nlohmann::json());
  auto contacts = doc.is_object() ? doc.find("contacts") : doc.end();
  if (contacts == doc.end() || !contacts->is_array()) return *body;
  for (nlohmann::json& record : *contacts) {
    if (record.is_object() && !record.contains("blocked")) record["blocked"] = false;
  }
  return doc.dump();
}

}  // namespace

bool ContactsRoutes::blocks(const std::string& owner, const std::string& other) const {
  auto it = books_.find(owner);
  return it != books_.end() && it->second.blocked.count(other) > 0;
}

std::set<std::string> ContactsRoutes::holdersOf(const std::string& user) const {
  std::set<std::string> out;
  for (const auto& [owner, book] : books_) {
    auto it = book.contacts.find(user);
    if (it != book.contacts.end() && !it->second.record.Deleted && owner != user) out.insert(owner);
  }
  return out;
}

std::set<std::string> ContactsRoutes::listedBy(const std::string& owner) const {
  std::set<std::string> out;
  auto book = books_.find(owner);
  if (book == books_.end()) return out;
  for (const auto& [id, stored] : book->second.contacts) {
    if (!stored.record.Deleted && id != owner) out.insert(id);
  }
  return out;
}

bool ContactsRoutes::hidesActivity(const std::string& user) const {
  auto it = books_.find(user);
  return it != books_.end() && it->second.hideActivity;
}

f::ContactRecord ContactsRoutes::Book::record(const Stored& s) const {
  f::ContactRecord r = s.record;
  r.Blocked = blocked.count(r.KandroID) > 0;
  r.Rev = s.seq;
  return r;
}

f::SyncCursor ContactsRoutes::Book::cursor() const {
  return f::SyncCursor{seq, StreamSequence::streamCreated()};
}

void ContactsRoutes::onFrame(const RouteContext& ctx, std::string_view payload) {
  auto req = f::decodeJson<f::ContactsRequest>(payload);
  f::ContactsResponse answer;
  answer.ReqID = req.ok() ? req->ReqID : std::string();
  auto fail = [&](std::string why) {
    answer.Op = "error";
    answer.Error = std::move(why);
    ctx.reply(kContacts, encode(answer));
  };
  if (!req.ok()) return fail("invalid request");
  Book& book = books_[ctx.user];
  // What the user's other devices hear of a change (nothing when empty).
  f::ContactsResponse others;
  if (req->Op == "upsert") {
    if (req->Contacts.empty() || req->Contacts.size() > kMaxUpsert) {
      return fail("upsert takes 1 to 200 contacts");
    }
    upsert(book, *req, answer);
    answer.Op = "result";
    if (!answer.Contacts.empty()) others = {.Op = "changes", .Contacts = answer.Contacts};
  } else if (req->Op == "sync") {
    // The whole answer, page by page: every page but the last says "more",
    // and each carries the cursor after its records.
    f::SyncCursor from = req->Cursor.value_or(f::SyncCursor{0, 0});
    for (;;) {
      f::ContactsRequest page = *req;
      page.Cursor = from;
      f::ContactsResponse part;
      part.ReqID = answer.ReqID;
      part.Op = "changes";
      sync(book, page, part);
      ctx.reply(kContacts, encode(part));
      if (!part.More) return;
      from = *part.Cursor;
    }
  } else if (req->Op == "block") {
    const std::string who = req->Block ? req->Block->KandroID : std::string();
    if (who.empty() || who == ctx.user) return fail("cannot block this user");
    const bool changed =
        req->Block->Blocked ? book.blocked.insert(who).second : book.blocked.erase(who) > 0;
    if (changed) save(ctx.user);
    if (changed && blockChanged) blockChanged(ctx, ctx.user, who);
    answer.Op = "result";
    if (auto it = book.contacts.find(who); it != book.contacts.end()) {
      // The contact's record changed: it moves up in the change stream.
      it->second.seq = ++book.seq;
      answer.Contacts.push_back(book.record(it->second));
      others = {.Op = "changes", .Contacts = answer.Contacts};
    } else {
      answer.Contacts.push_back(f::ContactRecord{
          .KandroID = who, .UpdatedAt = nowMillis(), .Blocked = req->Block->Blocked});
    }
  } else if (req->Op == "privacy") {
    if (req->Privacy) {
      const bool changed = book.hideActivity != req->Privacy->HideActivity;
      book.hideActivity = req->Privacy->HideActivity;
      others = {.Op = "privacy", .Privacy = f::ContactsPrivacy{book.hideActivity}};
      if (changed) save(ctx.user);
      if (changed && activityShownChanged) activityShownChanged(ctx, ctx.user);
    }
    answer.Op = "privacy";
    answer.Privacy = f::ContactsPrivacy{book.hideActivity};
  } else {
    return fail("unknown op");
  }
  if (!others.Op.empty()) {
    if (others.Op == "changes") others.Cursor = book.cursor();
    ctx.sendToOthers(kContacts, encode(others));
  }
  ctx.reply(kContacts, encode(answer));
}

void ContactsRoutes::upsert(Book& book, const f::ContactsRequest& req,
                            f::ContactsResponse& answer) {
  for (size_t i = 0; i < req.Contacts.size(); ++i) {
    f::ContactRecord c = req.Contacts[i];
    auto reject = [&](const char* why) {
      answer.Rejected.push_back(f::ContactRejection{static_cast<int64_t>(i), c.KandroID, why});
    };
    if (c.KandroID.empty()) {
      reject("missing kandro_id");
      continue;
    }
    auto it = book.contacts.find(c.KandroID);
    if (it != book.contacts.end() && it->second.record.UpdatedAt > c.UpdatedAt) {
      reject("older than the stored record");
      continue;
    }
    if (it == book.contacts.end() && book.contacts.size() >= kMaxContacts) {
      reject("too many contacts");
      continue;
    }
    // The block list is the service's: a record cannot set it.
    c.Blocked = false;
    c.Rev = 0;
    Stored& s = book.contacts[c.KandroID];
    s = Stored{c, ++book.seq};
    answer.Contacts.push_back(book.record(s));
  }
  answer.Cursor = book.cursor();
}

void ContactsRoutes::sync(const Book& book, const f::ContactsRequest& req,
                          f::ContactsResponse& answer) const {
  uint64_t after = 0;
  if (req.Cursor && req.Cursor->StreamCreated == StreamSequence::streamCreated()) {
    after = req.Cursor->Seq;
  }
  std::vector<const Stored*> changed;
  for (const auto& [id, s] : book.contacts) {
    if (s.seq > after) changed.push_back(&s);
  }
  std::sort(changed.begin(), changed.end(),
            [](const Stored* a, const Stored* b) { return a->seq < b->seq; });
  uint64_t last = after;
  for (size_t i = 0; i < changed.size() && i < kSyncPage; ++i) {
    answer.Contacts.push_back(book.record(*changed[i]));
    last = changed[i]->seq;
  }
  answer.More = changed.size() > kSyncPage;
  answer.Cursor = f::SyncCursor{last, StreamSequence::streamCreated()};
}

}  // namespace kandro::testing
