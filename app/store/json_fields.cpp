#include "app/store/json_fields.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"

namespace kandro::store::jsonfield {

using nlohmann::json;

bool requiredString(const json& j, const char* key, std::string& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool optionalString(const json& j, const char* key, std::optional<std::string>& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool optionalBool(const json& j, const char* key, std::optional<bool>& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool optionalInt64(const json& j, const char* key, std::optional<std::int64_t>& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_float()) {
    // The range check keeps the conversion defined.
    const double v = it->get<double>();
    if (std::trunc(v) != v || v < -9.2233720368547758e18 || v >= 9.2233720368547758e18) {
      return false;
    }
    out = static_cast<std::int64_t>(v);
    return true;
  }
  return false;
}

std::optional<std::string> compact(const json& j) {
  try {
    return j.dump();
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

std::optional<json> markedObject(const std::string& text, const char* quotedMarker) {
  if (text.empty() || text.front() != '{' || text.find(quotedMarker) == std::string::npos) {
    return std::nullopt;
  }
  std::optional<json> j = readStoredJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

}  // namespace kandro::store::jsonfield
