// The sentence the sign-up screen shows for an error of its flow, under an
// input or on the failed step: the identity service's codes mapped to texts,
// unknown codes shown as they are.
//
// Thread safety: any thread (a pure function over the app-language bundle).
#pragma once

#include <QString>

#include "internal/errors/error.h"

namespace kandro::account {

QString registrationErrorText(const Error& error);

}  // namespace kandro::account
