// The sentence an account screen shows for an error of an identity
// exchange: the identity service's codes mapped to texts, a failed dial and
// an unexpected reply in words, unknown codes shown as they are.
//
// Thread safety: any thread (a pure function over the app-language bundle).
#pragma once

#include <QString>

#include "internal/errors/error.h"

namespace kandro::account {

QString identityErrorText(const Error& error);

}  // namespace kandro::account
