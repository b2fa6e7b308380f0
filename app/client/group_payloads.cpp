#include "app/client/group_payloads.h"

#include <cmath>

#include "app/client/callback_payloads.h"
#include "app/client/json_fields.h"

namespace kandro::app {

using nlohmann::json;

namespace json_fields {

bool convert(const json& v, GroupAvatarWire& out) {
  return Fields(v)
      .req("rev", out.rev)
      .opt("kind", out.kind)
      .opt("color", out.color)
      .opt("emoji", out.emoji)
      .ok();
}

bool convert(const json& v, GroupInfoWire& out) {
  return Fields(v)
      .req("room_id", out.roomId)
      .opt("type", out.type)
      .opt("role", out.role)
      .opt("name", out.name)
      .opt("desc", out.desc)
      .opt("owner", out.owner)
      .opt("members", out.members)
      .opt("last", out.last)
      .opt("notify", out.notify)
      .opt("access", out.access)
      .opt("add_by", out.addBy)
      .opt("forward", out.forward)
      .opt("avatar", out.avatar)
      .opt("e2e", out.e2e)
      .opt("card", out.card)
      .ok();
}

bool convert(const json& v, GroupCursor& out) {
  return Fields(v)
      .req("seq", out.seq)
      .req("stream_created", out.streamCreated)
      .opt("bucket", out.bucket)
      .ok();
}

bool convert(const json& v, GroupMemberWire& out) {
  return Fields(v)
      .req("user_id", out.userId)
      .req("role", out.role)
      .opt("joined_at", out.joinedAt)
      .ok();
}

bool convert(const json& v, GroupReactionsWire& out) {
  return Fields(v)
      .req("message_id", out.messageId)
      .opt("counts", out.counts)
      .opt("mine", out.mine)
      .opt("votes", out.votes)
      .opt("my_votes", out.myVotes)
      .ok();
}

bool convert(const json& v, GroupOpPayload& p) {
  return Fields(v)
      .req("op", p.op)
      .opt("req_id", p.reqId)
      .opt("room_id", p.roomId)
      .opt("type", p.type)
      .opt("name", p.name)
      .opt("desc", p.desc)
      .opt("members", p.members)
      .opt("role", p.role)
      .opt("ok", p.ok)
      .opt("error", p.error)
      .opt("rooms", p.rooms)
      .opt("groups", p.groups)
      .opt("cursors", p.cursors)
      .opt("streams", p.streams)
      .opt("behind", p.behind)
      .opt("gone", p.gone)
      .opt("deleted", p.deleted)
      .opt("before", p.before)
      .opt("on", p.on)
      .opt("limit", p.limit)
      .opt("more", p.more)
      .opt("access", p.access)
      .opt("add_by", p.addBy)
      .opt("forward", p.forward)
      .opt("invite", p.invite)
      .opt("revoke", p.revoke)
      .opt("message_id", p.messageId)
      .opt("after", p.after)
      .opt("member_list", p.memberList)
      .opt("message_ids", p.messageIds)
      .opt("poll_ids", p.pollIds)
      .opt("reactions", p.reactions)
      .opt("clear_desc", p.clearDesc)
      .opt("avatar", p.avatar)
      .opt("avatar_data", p.avatarData)
      .opt("clear_avatar", p.clearAvatar)
      .opt("avatar_rev", p.avatarRev)
      .opt("not_modified", p.notModified)
      .ok();
}

bool convert(const json& v, GroupEventBody& b) {
  return Fields(v)
      .opt("members", b.members)
      .opt("role", b.role)
      .opt("owner", b.owner)
      .opt("type", b.type)
      .opt("name", b.name)
      .opt("desc", b.desc)
      .opt("access", b.access)
      .opt("add_by", b.addBy)
      .opt("forward", b.forward)
      .opt("avatar", b.avatar)
      .opt("card", b.card)
      .ok();
}

}  // namespace json_fields

namespace {

using json_fields::Fields;

template <typename T>
Result<T> decodeRecord(std::string_view text) {
  json j = json_fields::parseObject(text);
  if (j.is_discarded()) return ErrPayloadDecode;
  T out{};
  if (!json_fields::convert(j, out)) return ErrPayloadDecode;
  return out;
}

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t chunk = uint32_t{bytes[i]} << 16;
    if (n > 1) chunk |= uint32_t{bytes[i + 1]} << 8;
    if (n > 2) chunk |= bytes[i + 2];
    out.push_back(kAlphabet[(chunk >> 18) & 63]);
    out.push_back(kAlphabet[(chunk >> 12) & 63]);
    out.push_back(n > 1 ? kAlphabet[(chunk >> 6) & 63] : '=');
    out.push_back(n > 2 ? kAlphabet[chunk & 63] : '=');
  }
  return out;
}

// The JSON of one value: plain values as they are, bytes as base64, records
// by their own keys.
template <typename T>
json toJson(const T& value) {
  return json(value);
}
json toJson(const std::vector<uint8_t>& bytes) { return base64(bytes); }
json toJson(const GroupCursor& cursor);
json toJson(const GroupAvatarWire& avatar);
json toJson(const GroupInfoWire& info);
json toJson(const GroupMemberWire& member);
json toJson(const GroupReactionsWire& reactions);
template <typename T>
json toJson(const std::vector<T>& items) {
  json out = json::array();
  for (const T& item : items) out.push_back(toJson(item));
  return out;
}
template <typename T>
json toJson(const std::map<std::string, T>& items) {
  json out = json::object();
  for (const auto& [key, item] : items) out[key] = toJson(item);
  return out;
}

// Writes the present optional fields; absent ones stay out.
class Writer {
 public:
  template <typename T>
  Writer& put(const char* key, const std::optional<T>& value) {
    if (value) j_[key] = toJson(*value);
    return *this;
  }
  template <typename T>
  Writer& put(const char* key, const T& value) {
    j_[key] = toJson(value);
    return *this;
  }
  json take() { return std::move(j_); }

 private:
  json j_ = json::object();
};

json toJson(const GroupCursor& cursor) {
  return Writer()
      .put("seq", cursor.seq)
      .put("stream_created", cursor.streamCreated)
      .put("bucket", cursor.bucket)
      .take();
}

json toJson(const GroupAvatarWire& avatar) {
  return Writer()
      .put("rev", avatar.rev)
      .put("kind", avatar.kind)
      .put("color", avatar.color)
      .put("emoji", avatar.emoji)
      .take();
}

json toJson(const GroupInfoWire& g) {
  return Writer()
      .put("room_id", g.roomId)
      .put("type", g.type)
      .put("role", g.role)
      .put("name", g.name)
      .put("desc", g.desc)
      .put("owner", g.owner)
      .put("members", g.members)
      .put("last", g.last)
      .put("notify", g.notify)
      .put("access", g.access)
      .put("add_by", g.addBy)
      .put("forward", g.forward)
      .put("avatar", g.avatar)
      .put("e2e", g.e2e)
      .put("card", g.card)
      .take();
}

json toJson(const GroupMemberWire& m) {
  return Writer().put("user_id", m.userId).put("role", m.role).put("joined_at", m.joinedAt).take();
}

json toJson(const GroupReactionsWire& r) {
  return Writer()
      .put("message_id", r.messageId)
      .put("counts", r.counts)
      .put("mine", r.mine)
      .put("votes", r.votes)
      .put("my_votes", r.myVotes)
      .take();
}

std::string compact(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every number as a double, as the body of a notice is kept. One call per
// level: the value comes from a document read within the callback limits, so
// their depth bounds the recursion (as it does the copy and the writing out).
json throughDoubles(const json& v) {
  if (v.is_object()) {
    json out = json::object();
    for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = throughDoubles(it.value());
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    for (const json& item : v) out.push_back(throughDoubles(item));
    return out;
  }
  if (!v.is_number()) return v;
  const double d = v.get<double>();
  // A whole double is written without a fraction; those beyond 64 bits keep
  // the exponent form.
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
    return json(static_cast<int64_t>(d));
  }
  return json(d);
}

}  // namespace

std::string jsonFragmentText(const json& value) {
  const std::string plain = compact(throughDoubles(value));
  // "/" never appears outside a text in JSON, so every one is a text's.
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    if (c == '/') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

Result<GroupNotice> decodeGroupNotice(std::string_view text) {
  json j = json_fields::parseObject(text);
  if (j.is_discarded()) return ErrPayloadDecode;
  GroupNotice n;
  std::optional<json> body;
  const bool ok = Fields(j)
                      .req("type", n.type)
                      .opt("room", n.room)
                      .opt("sender", n.sender)
                      .opt("message_id", n.messageId)
                      .opt("seq", n.seq)
                      .opt("ts", n.ts)
                      .opt("kind", n.kind)
                      .opt("replay", n.replay)
                      .opt("e2e", n.e2e)
                      .opt("entities", n.entities)
                      .opt("text", n.text)
                      .opt("user", n.user)
                      .opt("state", n.state)
                      .opt("result", n.result)
                      .opt("body", body)
                      .ok();
  if (!ok) return ErrPayloadDecode;
  if (body) n.body = jsonFragmentText(*body);
  return n;
}

Result<GroupOpPayload> decodeGroupOpPayload(std::string_view text) {
  return decodeRecord<GroupOpPayload>(text);
}

Result<GroupEventBody> decodeGroupEventBody(std::string_view text) {
  return decodeRecord<GroupEventBody>(text);
}

Result<GroupCursor> decodeGroupCursor(std::string_view text) {
  return decodeRecord<GroupCursor>(text);
}

std::optional<GroupCardView> decodeGroupCardView(std::string_view text) {
  json j = json_fields::parseObject(text);
  if (j.is_discarded()) return std::nullopt;
  // Lenient: each member is read on its own and a failure leaves the default.
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    std::optional<std::string> out;
    if (!Fields(j).opt(key, out).ok()) return std::nullopt;
    return out;
  };
  GroupCardView card;
  card.name = text_of("name").value_or("");
  card.desc = text_of("desc").value_or("");
  card.color = text_of("color");
  card.emoji = text_of("emoji");
  std::optional<int64_t> rev;
  if (Fields(j).opt("avatar_rev", rev).ok()) card.avatarRev = rev.value_or(0);
  return card;
}

std::string encodeGroupOpPayload(const GroupOpPayload& p) {
  Writer w;
  w.put("op", p.op)
      .put("req_id", p.reqId)
      .put("room_id", p.roomId)
      .put("type", p.type)
      .put("name", p.name)
      .put("desc", p.desc)
      .put("members", p.members)
      .put("role", p.role)
      .put("ok", p.ok)
      .put("error", p.error)
      .put("rooms", p.rooms)
      .put("groups", p.groups)
      .put("cursors", p.cursors)
      .put("streams", p.streams)
      .put("behind", p.behind)
      .put("gone", p.gone)
      .put("deleted", p.deleted)
      .put("before", p.before)
      .put("on", p.on)
      .put("limit", p.limit)
      .put("more", p.more)
      .put("access", p.access)
      .put("add_by", p.addBy)
      .put("forward", p.forward)
      .put("invite", p.invite)
      .put("revoke", p.revoke)
      .put("message_id", p.messageId)
      .put("after", p.after)
      .put("member_list", p.memberList)
      .put("message_ids", p.messageIds)
      .put("poll_ids", p.pollIds)
      .put("reactions", p.reactions)
      .put("clear_desc", p.clearDesc)
      .put("avatar", p.avatar)
      .put("avatar_data", p.avatarData)
      .put("clear_avatar", p.clearAvatar)
      .put("avatar_rev", p.avatarRev)
      .put("not_modified", p.notModified);
  return compact(w.take());
}

std::string encodeGroupEventBody(const GroupEventBody& b) {
  return compact(Writer()
                     .put("members", b.members)
                     .put("role", b.role)
                     .put("owner", b.owner)
                     .put("type", b.type)
                     .put("name", b.name)
                     .put("desc", b.desc)
                     .put("access", b.access)
                     .put("add_by", b.addBy)
                     .put("forward", b.forward)
                     .put("avatar", b.avatar)
                     .put("card", b.card)
                     .take());
}

std::string encodeGroupCursor(const GroupCursor& cursor) { return compact(toJson(cursor)); }

}  // namespace kandro::app
