#include "sdk/mobile/request_args.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::mobile {
namespace {

namespace log = kandro::logger;
using nlohmann::json;

const Error ErrEndOfInput = errors::sentinel("unexpected end of JSON input");

Result<json> parse(std::string_view text) {
  auto j = kandro::json::parse(text);
  if (!j) return errors::make("invalid JSON document");
  return std::move(*j);
}

}  // namespace

Result<std::map<std::string, uint64_t>> decodeRevs(std::string_view text) {
  std::map<std::string, uint64_t> out;
  if (text.empty()) return out;
  auto j = parse(text);
  if (!j.ok()) return j.error();
  if (!j->is_object()) return errors::make("revisions: not an object of user names");
  for (const auto& [user, rev] : j->items()) {
    if (!rev.is_number_unsigned()) {
      return errors::make("revisions: " + user + ": not an unsigned integer");
    }
    out[user] = rev.get<uint64_t>();
  }
  return out;
}

Result<frame::ProfileData> decodeProfileData(std::string_view text) {
  if (text.empty()) return ErrEndOfInput;
  auto j = parse(text);
  if (!j.ok()) return j.error();
  if (!j->is_object()) return errors::make("profile: not an object");
  return frame::decodeJson<frame::ProfileData>(text);
}

Result<std::vector<std::string>> decodeStrings(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  auto j = parse(text);
  if (!j.ok()) return j.error();
  if (!j->is_array()) return errors::make("ids: not an array");
  for (const auto& v : *j) {
    if (!v.is_string()) return errors::make("ids: an element is not a string");
    out.push_back(v.get<std::string>());
  }
  return out;
}

Result<std::vector<frame::ContactRecord>> decodeContacts(std::string_view text) {
  std::vector<frame::ContactRecord> out;
  if (text.empty()) return out;
  auto j = parse(text);
  if (!j.ok()) return j.error();
  if (!j->is_array()) return errors::make("contacts: not an array");
  for (const auto& v : *j) {
    if (!v.is_object()) return errors::make("contacts: an element is not an object");
    auto rec = frame::decodeJson<frame::ContactRecord>(v.dump());
    if (!rec.ok()) return rec.error();
    out.push_back(std::move(*rec));
  }
  return out;
}

Result<std::optional<frame::SyncCursor>> decodeCursor(std::string_view text) {
  if (text.empty()) return std::optional<frame::SyncCursor>{};
  auto j = parse(text);
  if (!j.ok()) return j.error();
  if (!j->is_object()) return errors::make("cursor: not an object");
  auto c = frame::decodeJson<frame::SyncCursor>(text);
  if (!c.ok()) return c.error();
  return std::optional<frame::SyncCursor>(*c);
}

char* reqIDResult(const ClientRef& f, unsigned long long h, const client::RequestOutcome& out,
                  std::string_view name) {
  if (!out.status.ok()) return reqIDFailure(f, h, out.status, name);
  return newCString(out.id);
}

char* reqIDFailure(const ClientRef& f, unsigned long long h, const Error& err,
                   std::string_view name) {
  f.log->error("mobile: " + std::string(name) + " failed",
               {log::uinteger("handle", h), log::str("err", err.message())});
  return nullptr;
}

}  // namespace kandro::mobile
