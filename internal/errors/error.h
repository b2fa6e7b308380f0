// Error values of the SDK.
//
// An `Error` is a shared, immutable error value or nothing (success). Texts are
// lower case and read "component: what failed: cause". Errors that other code
// must recognise are named constants made once with `errors::sentinel`; callers
// compare them with `errors::is`, which follows wrapping, never by text.
//
// Wrapping keeps the chain: an error made by `errors::wrap` or
// `errors::withCauses` answers `is` for every error it wraps, and
// `errors::join` makes one error out of several whose text is their texts on
// separate lines.
//
// Thread safety: an `Error` is a value; distinct and shared instances may be
// used from any thread (the node it points at never changes).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace kandro {

class Error;

// The node behind an error. Subclass it for errors that carry data (a code, a
// size limit); find such data again with `errors::as<T>`.
class ErrorValue {
 public:
  virtual ~ErrorValue() = default;
  virtual std::string message() const = 0;
  // The errors this one wraps, searched by `errors::is` and `errors::as`.
  virtual std::span<const Error> causes() const { return {}; }
};

// Success is the empty error; every other value points at an `ErrorValue`.
// Functions that can fail return it (`Status`) or a `Result<T>`; both are
// [[nodiscard]].
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorValue> value) : value_(std::move(value)) {}

  bool ok() const { return value_ == nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  // The full text; empty for success.
  std::string message() const { return value_ ? value_->message() : std::string(); }
  const ErrorValue* value() const { return value_.get(); }

  // Identity: two errors are equal when they are the same value.
  friend bool operator==(const Error& a, const Error& b) { return a.value_ == b.value_; }

 private:
  std::shared_ptr<const ErrorValue> value_;
};

using Status = Error;

// Marks a named error defined in a header. Named errors are compared by
// identity, so a process must hold one copy of each, also where a library is
// compiled with hidden visibility (the C interface) and links the others as
// shared objects (the sanitizer builds).
#define KANDRO_SENTINEL __attribute__((visibility("default")))

inline Status okStatus() { return Error(); }

namespace errors {

// A new error with a fixed text (each call makes a distinct value).
Error make(std::string text);

// A named error value: define once (usually `KANDRO_SENTINEL inline const
// Error ErrX = errors::sentinel("...")`) and compare with `is`.
inline Error sentinel(std::string text) { return make(std::move(text)); }

// A new error with a formatted text.
template <typename... Args>
Error format(fmt::format_string<Args...> f, Args&&... args) {
  return make(fmt::format(f, std::forward<Args>(args)...));
}

// "context: <cause text>", wrapping `cause`. Wrapping success gives success.
Error wrap(const Error& cause, std::string_view context);

template <typename... Args>
Error wrapf(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
  return wrap(cause, fmt::format(f, std::forward<Args>(args)...));
}

// An error with the given full text that wraps every non-empty cause: the form
// to use when the text is not simply "context: cause" (several causes, or the
// cause in the middle of the text).
Error withCauses(std::string text, std::vector<Error> causes);

// One error out of several: empty ones are skipped; success when all are empty.
// The text is the texts of the parts joined by newlines.
Error join(std::vector<Error> errs);

// True when `err`, or any error it wraps (depth first), is `target`.
bool is(const Error& err, const Error& target);

// The first `ErrorValue` of type T in `err`'s tree, or nullptr.
template <typename T>
const T* as(const Error& err);

// Errors of the whole SDK that many components share.
KANDRO_SENTINEL inline const Error ErrClosed = sentinel("closed");
KANDRO_SENTINEL inline const Error ErrCanceled = sentinel("context canceled");
KANDRO_SENTINEL inline const Error ErrDeadlineExceeded = sentinel("context deadline exceeded");

}  // namespace errors

namespace errors::detail {
const ErrorValue* findIf(const Error& err, bool (*pred)(const ErrorValue*));
}  // namespace errors::detail

template <typename T>
const T* errors::as(const Error& err) {
  const ErrorValue* v =
      detail::findIf(err, [](const ErrorValue* x) { return dynamic_cast<const T*>(x) != nullptr; });
  return static_cast<const T*>(v);
}

}  // namespace kandro
