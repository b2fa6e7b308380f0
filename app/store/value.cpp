#include "app/store/value.h"

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"

namespace kandro::store {

Date now() { return std::chrono::time_point_cast<Seconds>(std::chrono::system_clock::now()); }

std::string ValueCodec<std::string>::decode(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* b = std::get_if<Bytes>(&v)) return std::string(b->begin(), b->end());
  return {};
}

std::int64_t ValueCodec<std::int64_t>::decode(const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
  return 0;
}

double ValueCodec<double>::decode(const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return 0;
}

Uuid ValueCodec<Uuid>::decode(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return Uuid::parse(*s).value_or(Uuid());
  return Uuid();
}

Bytes ValueCodec<Bytes>::decode(const Value& v) {
  if (const auto* b = std::get_if<Bytes>(&v)) return *b;
  if (const auto* s = std::get_if<std::string>(&v)) return Bytes(s->begin(), s->end());
  return {};
}

Value ValueCodec<std::vector<std::string>>::encode(const std::vector<std::string>& v) {
  // Invalid UTF-8 cannot be JSON text; it is replaced rather than failing the save.
  return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> ValueCodec<std::vector<std::string>>::decode(const Value& v) {
  const auto* s = std::get_if<std::string>(&v);
  if (s == nullptr) return {};
  const std::optional<nlohmann::json> j = readStoredJson(*s);
  std::vector<std::string> out;
  if (!j || !j->is_array()) return out;
  for (const auto& e : *j) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace kandro::store
