#include "app/state/media_record.h"

#include <nlohmann/json.hpp>

namespace kandro::state {

void applyMedia(store::KandroChatMessage& row, const store::MediaPayload& media) {
  row.setMediaType(media.type);
  if (media.mime) row.setMediaMime(media.mime);
  if (media.size) row.setFileSize(media.size);
  row.setMediaWidth(media.w);
  row.setMediaHeight(media.h);
  row.setMediaDurationMs(media.durationMs);
  if (media.thumb) {
    if (auto bytes = store::decodeBase64Strict(*media.thumb)) row.setMediaThumb(std::move(*bytes));
  }
  if (media.expiresAt) {
    row.setMediaExpiresAt(store::dateFromSeconds(static_cast<double>(*media.expiresAt) / 1000.0));
  }
  row.setMediaStore(media.store);
  row.setMediaSpoiler(media.spoiler);
  if (media.name) row.setFileName(media.name);
  if (media.caption && !media.caption->empty()) {
    row.setBody(media.caption);
    if (media.entities && media.entities->is_array() && !media.entities->empty()) {
      row.setEntitiesJSON(media.entities->dump());
    }
  }
}

std::string mediaJSON(const store::MediaPayload& media) {
  nlohmann::ordered_json j;
  j["file_id"] = media.fileId;
  j["type"] = media.type;
  if (media.mime) j["mime"] = *media.mime;
  if (media.size) j["size"] = *media.size;
  if (media.w) j["w"] = *media.w;
  if (media.h) j["h"] = *media.h;
  if (media.durationMs) j["duration_ms"] = *media.durationMs;
  if (media.thumb) j["thumb"] = *media.thumb;
  if (media.expiresAt) j["expires_at"] = *media.expiresAt;
  if (media.store) j["store"] = *media.store;
  if (media.caption) j["caption"] = *media.caption;
  if (media.entities) j["entities"] = *media.entities;
  if (media.spoiler) j["spoiler"] = *media.spoiler;
  if (media.key) j["key"] = *media.key;
  if (media.name) j["name"] = *media.name;
  return j.dump();
}

}  // namespace kandro::state
