#include "app/store/media_payload.h"

#include "app/store/stored_json.h"

namespace kandro::store {
namespace {

const Error ErrBadMedia = errors::sentinel("storage: media record does not decode");

bool present(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && !it->is_null();
}

template <typename T>
bool readOptional(const nlohmann::json& j, const char* key, std::optional<T>& out) {
  if (!present(j, key)) return true;
  const nlohmann::json& v = j.at(key);
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return false;
  } else {
    if (!v.is_number_integer()) return false;
  }
  out = v.get<T>();
  return true;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

nlohmann::json MediaPayload::toJson() const {
  nlohmann::json j = nlohmann::json::object();
  j["file_id"] = fileId;
  j["type"] = type;
  auto put = [&j](const char* key, const auto& value) {
    if (value) j[key] = *value;
  };
  put("mime", mime);
  put("size", size);
  put("w", w);
  put("h", h);
  put("duration_ms", durationMs);
  put("thumb", thumb);
  put("expires_at", expiresAt);
  put("store", store);
  put("caption", caption);
  put("entities", entities);
  put("spoiler", spoiler);
  put("key", key);
  put("name", name);
  return j;
}

std::optional<std::string> MediaPayload::jsonString() const {
  try {
    return toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool MediaPayload::isTimedKind(const std::optional<std::string>& kind) {
  return kind == "video" || kind == "voice" || kind == "video_note";
}

void applyMedia(KandroChatMessage& row, const MediaPayload& media) {
  row.setMediaType(media.type);
  row.setMediaMime(media.mime);
  row.setMediaWidth(media.w);
  row.setMediaHeight(media.h);
  row.setMediaDurationMs(media.durationMs);
  std::optional<Bytes> thumb;
  if (media.thumb) thumb = decodeBase64Strict(*media.thumb);
  row.setMediaThumb(std::move(thumb));
  std::optional<Date> expires;
  if (media.expiresAt) expires = dateFromSeconds(static_cast<double>(*media.expiresAt) / 1000.0);
  row.setMediaExpiresAt(expires);
  row.setMediaStore(media.store);
  row.setMediaSpoiler(media.spoiler);
  if (!row.fileSize()) row.setFileSize(media.size);
  if (media.caption && !media.caption->empty()) {
    row.setBody(media.caption);
    std::optional<std::string> entities;
    if (media.entities && media.entities->is_array() && !media.entities->empty()) {
      entities = media.entities->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    row.setEntitiesJSON(std::move(entities));
  }
}

Result<MediaPayload> decodeMediaPayload(const nlohmann::json& j) {
  if (!j.is_object()) return ErrBadMedia;
  MediaPayload m;
  auto fid = j.find("file_id");
  auto type = j.find("type");
  if (fid == j.end() || !fid->is_string() || type == j.end() || !type->is_string()) {
    return ErrBadMedia;
  }
  m.fileId = fid->get<std::string>();
  m.type = type->get<std::string>();
  bool ok = readOptional(j, "mime", m.mime) && readOptional(j, "size", m.size) &&
            readOptional(j, "w", m.w) && readOptional(j, "h", m.h) &&
            readOptional(j, "duration_ms", m.durationMs) && readOptional(j, "thumb", m.thumb) &&
            readOptional(j, "expires_at", m.expiresAt) && readOptional(j, "store", m.store) &&
            readOptional(j, "caption", m.caption) && readOptional(j, "spoiler", m.spoiler) &&
            readOptional(j, "key", m.key) && readOptional(j, "name", m.name);
  if (!ok) return ErrBadMedia;
  if (present(j, "entities")) {
    if (!j.at("entities").is_array()) return ErrBadMedia;
    m.entities = j.at("entities");
  }
  return m;
}

Result<MediaPayload> decodeMediaPayloadText(std::string_view text) {
  const std::optional<nlohmann::json> j = readStoredJson(text);
  if (!j) return ErrBadMedia;
  return decodeMediaPayload(*j);
}

Result<std::vector<MediaPayload>> decodeMediaList(std::string_view text) {
  const std::optional<nlohmann::json> j = readStoredJson(text);
  if (!j || !j->is_array()) return ErrBadMedia;
  std::vector<MediaPayload> out;
  out.reserve(j->size());
  for (const auto& item : *j) {
    auto m = decodeMediaPayload(item);
    if (!m.ok()) return m.error();
    out.push_back(std::move(*m));
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && last && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) |
                      (static_cast<std::uint32_t>(v[1]) << 12) |
                      (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace kandro::store
