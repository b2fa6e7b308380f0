// The sentence the account-recovery sheet shows for an error of its flow,
// under an input or on the failed step: the identity service's codes mapped
// to texts, unknown codes shown as they are (letter case matters).
//
// Thread safety: any thread (a pure function over the app-language bundle).
#pragma once

#include <QString>

#include "internal/errors/error.h"

namespace kandro::account {

QString recoveryErrorText(const Error& error);

}  // namespace kandro::account
