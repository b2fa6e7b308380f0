// Result<T>: a value or an error, the SDK's "result and error" return.
//
// A Result made from an empty (success) Error is a programming fault and holds
// ErrEmptyResult instead, so that a caller never reads a value that is not
// there. Thread safety: a value type, like the T it holds.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

#include "internal/errors/error.h"

namespace kandro {

namespace errors {
KANDRO_SENTINEL inline const Error ErrEmptyResult =
    sentinel("result: error expected but none given");
}

template <typename T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "use Status for an error-only result");

 public:
  // Implicit from a value and from an error so that `return value;` and
  // `return err;` both read naturally.
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error err)                              // NOLINT(google-explicit-constructor)
      : error_(err.ok() ? errors::ErrEmptyResult : std::move(err)) {}

  bool ok() const { return error_.ok(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

  // Access to the value; only valid when ok().
  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  T valueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace kandro
