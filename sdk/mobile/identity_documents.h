// The JSON documents that the identity and account exports answer with: the
// answer record itself, or the error document {"error", "retry_after",
// "wipe"} (keys in that order, the last two only when set), and the
// document the password-changed callback receives.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/errors/error.h"
#include "internal/errors/result.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/json_record_impl.h"

namespace kandro::mobile {

inline constexpr std::string_view kUnknownHandleDoc = R"({"error":"unknown handle"})";
inline constexpr std::string_view kMarshalFailedDoc = R"({"error":"marshal failed"})";
inline constexpr std::string_view kInvalidRequestDoc = R"({"error":"invalid request"})";

// The error document of `err`: an identity error gives its code, its
// retry-after when above 0 and its wipe flag when set; any other error its
// text.
std::string identityErrorJSON(const Error& err);

// The outcome of an identity or account request: the record encoded as JSON
// when `err` is success, else the error document.
template <typename T>
std::string identityResultJSON(const T& record, const Error& err) {
  if (!err.ok()) return identityErrorJSON(err);
  auto body = frame::encodeJson(record);
  return body.ok() ? std::move(*body) : std::string(kMarshalFailedDoc);
}

template <typename T>
std::string identityResultJSON(const Result<T>& r) {
  return r.ok() ? identityResultJSON(*r, Error()) : identityErrorJSON(r.error());
}

// The password-changed document: {"error"} alone when the event carries an
// error, else exactly "access_token", "expires_in", "refresh_token" in that
// order, each present even when empty or 0.
std::string passwordChangedJSON(const std::string& accessToken, const std::string& refreshToken,
                                int64_t expiresIn, const std::string& error);

}  // namespace kandro::mobile
