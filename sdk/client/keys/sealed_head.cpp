#include "sdk/client/keys/sealed_head.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::client {

namespace {

struct SealedHead {
  std::vector<frame::TextEntity> Entities{};

  static constexpr std::string_view kJsonName = "SealedHead";
  static constexpr auto jsonFields() {
    return std::tuple{frame::omitEmpty("entities", &SealedHead::Entities)};
  }
};

}  // namespace

Result<std::string> encodeSealedHead(const std::vector<frame::TextEntity>& entities) {
  if (entities.empty()) return std::string();
  return frame::encodeJson(SealedHead{entities});
}

std::optional<std::vector<frame::TextEntity>> decodeSealedHead(std::string_view head) {
  if (head.empty()) return std::vector<frame::TextEntity>{};
  auto decoded = frame::decodeJson<SealedHead>(head);
  if (!decoded.ok()) return std::nullopt;
  if (decoded->Entities.size() > kMaxSealedEntities) return std::nullopt;
  for (const auto& e : decoded->Entities) {
    if (e.URL.empty()) continue;
    if (e.Type != "link" || e.URL.size() > kMaxEntityURL) return std::nullopt;
  }
  return std::move(decoded->Entities);
}

}  // namespace kandro::client
