// The 1/0 rule of the encryption exports: an operation that returns only an
// error answers 1 when there is none; otherwise "mobile: <name> failed" is
// logged at error level with the handle and the error's text, and 0 (or
// NULL for a text result) is returned.
//
// Thread safety: pure functions (logging goes through the client's logger,
// which may be called from any thread).
#pragma once

#include <string_view>

#include "internal/errors/result.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

inline void logOkResultFailure(const ClientRef& f, unsigned long long h, std::string_view name,
                               const Error& err) {
  std::string line = "mobile: ";
  line.append(name);
  line.append(" failed");
  f.log->error(line, {logger::uinteger("handle", h), logger::str("err", err.message())});
}

inline int okResult(const ClientRef& f, unsigned long long h, std::string_view name,
                    const Status& st) {
  if (st.ok()) return 1;
  logOkResultFailure(f, h, name, st);
  return 0;
}

// The text as a new C string, or NULL after the failure line.
inline char* okText(const ClientRef& f, unsigned long long h, std::string_view name,
                    const Result<std::string>& r) {
  if (r.ok()) return newCString(*r);
  logOkResultFailure(f, h, name, r.error());
  return nullptr;
}

}  // namespace kandro::mobile
