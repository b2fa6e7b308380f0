#include "pkg/frame/json_document.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

std::optional<nlohmann::json> parseJsonDocument(std::string_view text) {
  std::string ignored;
  return jsonrec::parseDocument(text, ignored);
}

std::string jsonTextMember(const nlohmann::json& doc, std::string_view key) {
  if (!doc.is_object()) return {};
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace kandro::frame
