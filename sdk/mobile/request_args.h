// The JSON arguments of the profile and contacts exports and the common end
// of every export that answers with a request id.
//
// Decoders read documents from the app: an absent (empty) document is
// handled as each function says, anything else must have exactly the shape
// asked for, and a refusal carries a text that names what was wrong.
//
// Thread safety: pure functions (reqIDResult logs through the client's
// logger, which may be called from any thread).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_profile.h"
#include "sdk/client/client.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// An object from user name to known revision; absent gives an empty map.
Result<std::map<std::string, uint64_t>> decodeRevs(std::string_view json);
// Profile data; an absent document is refused ("unexpected end of JSON
// input") so that nothing is overwritten by mistake.
Result<frame::ProfileData> decodeProfileData(std::string_view json);
// An array of strings; absent gives an empty list.
Result<std::vector<std::string>> decodeStrings(std::string_view json);
// An array of contact records; absent gives an empty list.
Result<std::vector<frame::ContactRecord>> decodeContacts(std::string_view json);
// A sync cursor; absent gives none (a sync from the start).
Result<std::optional<frame::SyncCursor>> decodeCursor(std::string_view json);

// The request id as a new C string, or NULL after logging
// "mobile: <name> failed" with the handle and the error.
char* reqIDResult(const ClientRef& f, unsigned long long h, const client::RequestOutcome& out,
                  std::string_view name);
// The same for a request refused before it was handed to the client.
char* reqIDFailure(const ClientRef& f, unsigned long long h, const Error& err,
                   std::string_view name);

}  // namespace kandro::mobile
