#include "sdk/client/keys/chat_keys.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"

namespace kandro::client {

using json = nlohmann::json;

namespace {

uint32_t readU32(const json& j) {
  if (!j.is_number_unsigned() || j.get<uint64_t>() > UINT32_MAX) throw std::out_of_range("u32");
  return j.get<uint32_t>();
}

}  // namespace

std::string encodeChatKeys(const ChatKeys& keys) {
  json j = json::object();
  if (!keys.Device.empty()) j["device"] = keys.Device;
  if (keys.Own) {
    j["own"] = {{"key", keys.Own->Key},
                {"sent_to", keys.Own->SentTo},
                {"created", keys.Own->Created},
                {"count", keys.Own->Count}};
  }
  if (!keys.Past.empty()) j["past"] = keys.Past;
  if (!keys.Received.empty()) j["received"] = keys.Received;
  return j.dump();
}

Result<ChatKeys> decodeChatKeys(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed || !parsed->is_object()) return e2ee::ErrMalformed;
  const json& j = *parsed;
  try {
    ChatKeys k;
    if (auto d = j.find("device"); d != j.end()) d->get_to(k.Device);
    if (auto o = j.find("own"); o != j.end() && !o->is_null()) {
      OwnKey own;
      o->at("key").get_to(own.Key);
      if (auto s = o->find("sent_to"); s != o->end() && !s->is_null()) s->get_to(own.SentTo);
      own.Created = o->value("created", int64_t{0});
      if (auto c = o->find("count"); c != o->end()) own.Count = readU32(*c);
      k.Own = std::move(own);
    }
    if (auto p = j.find("past"); p != j.end() && !p->is_null()) p->get_to(k.Past);
    if (auto r = j.find("received"); r != j.end() && !r->is_null()) r->get_to(k.Received);
    return k;
  } catch (const std::exception&) {
    return e2ee::ErrMalformed;
  }
}

std::string keyName(std::string_view user, std::span<const uint8_t> device,
                    std::span<const uint8_t> keyID) {
  std::string out(user);
  out += '/';
  out += e2ee::base64UrlEncode(device);
  out += '/';
  out += e2ee::base64UrlEncode(keyID);
  return out;
}

std::optional<KeyNameParts> splitKeyName(std::string_view name) {
  const size_t first = name.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = name.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  e2ee::Bytes device;
  if (!device.UnmarshalText(name.substr(first + 1, second - first - 1)).ok()) return std::nullopt;
  if (device.size() != 8) return std::nullopt;
  return KeyNameParts{std::string(name.substr(0, first)), std::move(device)};
}

std::string deviceName(std::string_view user, std::span<const uint8_t> device) {
  std::string out(user);
  out += '/';
  out += e2ee::base64UrlEncode(device);
  return out;
}

std::string encodeKeyRequest(const KeyRequest& req) {
  // Written in the order peers read it: "v", "d", "want"; each want "d", "k", "i".
  nlohmann::ordered_json wants = nlohmann::ordered_json::array();
  for (const auto& w : req.Want) {
    wants.push_back(nlohmann::ordered_json{{"d", w.Device}, {"k", w.KeyID}, {"i", w.Iter}});
  }
  return nlohmann::ordered_json{{"v", req.V}, {"d", req.Device}, {"want", std::move(wants)}}.dump();
}

Result<KeyRequest> decodeKeyRequest(std::string_view text) {
  const auto parsed = kandro::json::parse(text);
  if (!parsed) return e2ee::ErrMalformed;
  const json& j = *parsed;
  try {
    KeyRequest r;
    r.V = j.at("v").get<int64_t>();
    j.at("d").get_to(r.Device);
    for (const auto& w : j.at("want")) {
      KeyWant want;
      w.at("d").get_to(want.Device);
      w.at("k").get_to(want.KeyID);
      want.Iter = readU32(w.at("i"));
      r.Want.push_back(std::move(want));
    }
    return r;
  } catch (const std::exception&) {
    return e2ee::ErrMalformed;
  }
}

}  // namespace kandro::client
