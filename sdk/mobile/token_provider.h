// The token provider contract between the SDK and the app: the app's
// function answers {"token", "expires_in"} as a NUL-terminated JSON text it
// allocated with malloc (the SDK releases it with free), or NULL when it has
// no token.
//
// Thread safety: the provider runs synchronously on the SDK thread that needs
// a token; it keeps no state of its own.
#pragma once

#include "internal/errors/error.h"
#include "sdk/client/session/token_source.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

KANDRO_SENTINEL inline const Error ErrAppHasNoToken = errors::sentinel("the app has no token");
KANDRO_SENTINEL inline const Error ErrUnreadableToken =
    errors::sentinel("the app gave an unreadable token");

// The client-side provider that asks `fn` (with `ctx`) for a token.
client::TokenProvider appTokenProvider(KandroTokenProvider fn, void* ctx);

}  // namespace kandro::mobile
