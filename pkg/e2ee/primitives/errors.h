// Error values shared by the whole encryption library.
//
// Callers compare them with errors::is; the texts are fixed.
// Thread safety: immutable values, safe from any thread.
#pragma once

#include "internal/errors/error.h"

namespace kandro::e2ee {

// Bad encoding, a key or seed of the wrong length, or a public key the KEM
// rejects (ML-KEM modulus check, P-384 point not on the curve).
KANDRO_SENTINEL inline const Error ErrMalformed = errors::sentinel("e2ee: malformed data");

// A seal or AEAD ciphertext that does not open under the given key.
KANDRO_SENTINEL inline const Error ErrCannotDecrypt = errors::sentinel("e2ee: cannot decrypt");

}  // namespace kandro::e2ee
