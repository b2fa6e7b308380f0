#include "app/client/callback_payloads.h"
#include "app/client/json_fields.h"

#include <cmath>
#include <limits>

namespace kandro::app {

using nlohmann::json;

namespace json_fields {

namespace {

// An integral value of a JSON number: integers as they are, and numbers
// written with a fraction or exponent only when they are whole and exact.
bool wholeNumber(const json& v, long double& out) {
  if (v.is_number_unsigned()) {
    out = static_cast<long double>(v.get<uint64_t>());
    return true;
  }
  if (v.is_number_integer()) {
    out = static_cast<long double>(v.get<int64_t>());
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    out = d;
    return true;
  }
  return false;
}

}  // namespace

bool convert(const json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

bool convert(const json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool convert(const json& v, int64_t& out) {
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  long double d = 0;
  // 2^63 itself is out of range; doubles below it are exact integers.
  if (!wholeNumber(v, d) || d < -9223372036854775808.0L || d >= 9223372036854775808.0L) {
    return false;
  }
  out = static_cast<int64_t>(d);
  return true;
}

bool convert(const json& v, int32_t& out) {
  int64_t wide = 0;
  if (!convert(v, wide) || wide < std::numeric_limits<int32_t>::min() ||
      wide > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  out = static_cast<int32_t>(wide);
  return true;
}

bool convert(const json& v, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return true;
  }
  if (v.is_number_integer()) return false;  // a negative integer
  long double d = 0;
  if (!wholeNumber(v, d) || d < 0 || d >= 18446744073709551616.0L) return false;
  out = static_cast<uint64_t>(d);
  return true;
}

bool convert(const json& v, json& out) {
  out = v;
  return true;
}

bool convert(const json& v, std::vector<uint8_t>& out) {
  if (!v.is_string()) return false;
  auto bytes = store::decodeBase64Strict(v.get_ref<const std::string&>());
  if (!bytes) return false;
  out = std::move(*bytes);
  return true;
}

json parseObject(std::string_view text) {
  std::optional<json> j = kandro::json::parse(text, kCallbackDocumentLimits);
  if (!j || !j->is_object()) return json(json::value_t::discarded);
  return std::move(*j);
}

bool convert(const json& v, TextEntity& out) {
  std::optional<std::string> url;
  bool ok = Fields(v)
                .req("type", out.type)
                .req("offset", out.offset)
                .req("length", out.length)
                .opt("url", url)
                .ok();
  out.url = std::move(url);
  return ok;
}

bool convert(const json& v, MediaPayload& out) {
  auto decoded = store::decodeMediaPayload(v);
  if (!decoded.ok()) return false;
  out = std::move(*decoded);
  return true;
}

bool convert(const json& v, MessageEventPayload::Edit& out) {
  return Fields(v)
      .req("message_id", out.messageId)
      .req("text", out.text)
      .opt("entities", out.entities)
      .opt("role", out.role)
      .opt("media", out.media)
      .ok();
}

bool convert(const json& v, MessageEventPayload::Vote& out) {
  return Fields(v)
      .req("message_id", out.messageId)
      .opt("options", out.options)
      .opt("open", out.open)
      .ok();
}

bool convert(const json& v, MessageEventPayload::Reaction& out) {
  return Fields(v)
      .req("message_id", out.messageId)
      .req("emoji", out.emoji)
      .opt("remove", out.remove)
      .ok();
}

bool convert(const json& v, MessageEventPayload::Receipt& out) {
  return Fields(v).req("message_id", out.messageId).req("status", out.status).ok();
}

bool convert(const json& v, MessageEventPayload::Delete& out) {
  return Fields(v).req("message_id", out.messageId).opt("role", out.role).ok();
}

bool convert(const json& v, MessageEventPayload::File& out) {
  return Fields(v)
      .req("file_id", out.fileId)
      .opt("filename", out.filename)
      .opt("size", out.size)
      .ok();
}

bool convert(const json& v, MessageEventPayload::Body& out) {
  return Fields(v)
      .opt("edit", out.edit)
      .opt("vote", out.vote)
      .opt("reaction", out.reaction)
      .opt("receipt", out.receipt)
      .opt("media", out.media)
      .opt("delete", out.deleteEvent)
      .opt("file", out.file)
      .opt("hidden", out.hidden)
      .opt("shown", out.shown)
      .ok();
}

}  // namespace json_fields

namespace {

using json_fields::Fields;

// Parses `text` and runs `read` over the top-level object.
template <typename T, typename Read>
Result<T> decodeDocument(std::string_view text, Read read) {
  json j = json_fields::parseObject(text);
  if (j.is_discarded()) return ErrPayloadDecode;
  T out{};
  if (!read(Fields(j), out)) return ErrPayloadDecode;
  return out;
}

}  // namespace

std::optional<PeerActivity> peerActivityFromTypingState(int32_t state) {
  switch (state) {
    case 0:
      return std::nullopt;
    case 2:
      return PeerActivity::recordingAudio;
    case 3:
      return PeerActivity::recordingVideo;
    default:
      return PeerActivity::typing;
  }
}

Result<Payload> decodePayload(std::string_view text) {
  return decodeDocument<Payload>(text, [](Fields f, Payload& p) {
    return f.req("sender", p.sender)
        .req("target", p.target)
        .req("message_id", p.messageId)
        .req("ts", p.ts)
        .req("body", p.body)
        .opt("entities", p.entities)
        .opt("security", p.security)
        .ok();
  });
}

Result<MessageEventPayload> decodeMessageEventPayload(std::string_view text) {
  return decodeDocument<MessageEventPayload>(text, [](Fields f, MessageEventPayload& p) {
    return f.req("sender", p.sender)
        .req("target", p.target)
        .req("message_id", p.messageId)
        .req("ts", p.ts)
        .req("kind", p.kind)
        .req("body", p.body)
        .opt("security", p.security)
        .ok();
  });
}

Result<MessageEventPayload::Body> decodeMessageEventBody(std::string_view text) {
  json j = json_fields::parseObject(text);
  if (j.is_discarded()) return ErrPayloadDecode;
  MessageEventPayload::Body body;
  if (!json_fields::convert(j, body)) return ErrPayloadDecode;
  return body;
}

Result<MessageDeletedPayload> decodeMessageDeletedPayload(std::string_view text) {
  return decodeDocument<MessageDeletedPayload>(text, [](Fields f, MessageDeletedPayload& p) {
    return f.req("command_id", p.commandId)
        .req("sequence", p.sequence)
        .req("ts", p.ts)
        .req("actor", p.actor)
        .req("message_id", p.messageId)
        .req("peer_id", p.peerId)
        .req("scope", p.scope)
        .ok();
  });
}

Result<ChatClearedPayload> decodeChatClearedPayload(std::string_view text) {
  return decodeDocument<ChatClearedPayload>(text, [](Fields f, ChatClearedPayload& p) {
    return f.req("command_id", p.commandId)
        .req("sequence", p.sequence)
        .req("ts", p.ts)
        .req("actor", p.actor)
        .req("peer_id", p.peerId)
        .req("scope", p.scope)
        .ok();
  });
}

Result<PasswordChangedPayload> decodePasswordChangedPayload(std::string_view text) {
  return decodeDocument<PasswordChangedPayload>(text, [](Fields f, PasswordChangedPayload& p) {
    return f.opt("access_token", p.accessToken)
        .opt("refresh_token", p.refreshToken)
        .opt("expires_in", p.expiresIn)
        .opt("error", p.error)
        .ok();
  });
}

Result<UserSearchResultPayload> decodeUserSearchResultPayload(std::string_view text) {
  return decodeDocument<UserSearchResultPayload>(text, [](Fields f, UserSearchResultPayload& p) {
    return f.opt("matches", p.matches).opt("channels", p.channels).ok();
  });
}

std::string entitiesJSON(const std::vector<TextEntity>& entities) {
  if (entities.empty()) return {};
  json out = json::array();
  for (const TextEntity& e : entities) {
    json item = json::object();
    item["type"] = e.type;
    item["offset"] = e.offset;
    item["length"] = e.length;
    if (e.url) item["url"] = *e.url;
    out.push_back(std::move(item));
  }
  // Objects come out with their keys sorted; the SDK reads keys by name.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kandro::app
