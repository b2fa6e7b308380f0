// Opening bytes that came from a peer never throws.
//
// The decoders check every length and field they read, but a fault in one of
// them (a range built backwards, a JSON value of the wrong type, an allocation
// for a size the input claims) must reach the caller as a refused input, not
// as an exception that skips the caller's error path. Every public Open of the
// library runs its body through openGuarded.
#pragma once

#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

template <class F>
auto openGuarded(F&& open) noexcept -> decltype(open()) {
  try {
    return open();
  } catch (...) {
    return ErrMalformed;
  }
}

}  // namespace kandro::e2ee
