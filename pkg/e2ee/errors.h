// The fixed error values of the end-to-end encryption library.
//
// Every failure of the library is one of these values (or, for the random
// source and the KEM generator, the underlying error unchanged). Callers tell
// them apart with errors::is, never by text. The two values the primitives
// already define are reused so that both layers answer the same identity.
#pragma once

#include "internal/errors/error.h"
#include "pkg/e2ee/primitives/errors.h"

namespace kandro::e2ee {

// ErrMalformed ("e2ee: malformed data") and ErrCannotDecrypt ("e2ee: cannot
// decrypt") come from primitives/errors.h.

KANDRO_SENTINEL inline const Error ErrUnknownVersion =
    errors::sentinel("e2ee: unknown format version");
KANDRO_SENTINEL inline const Error ErrBadSignature =
    errors::sentinel("e2ee: signature does not hold");
KANDRO_SENTINEL inline const Error ErrFieldTooLong = errors::sentinel("e2ee: field too long");
KANDRO_SENTINEL inline const Error ErrRollback =
    errors::sentinel("e2ee: directory record is older than the one seen");
KANDRO_SENTINEL inline const Error ErrTooFarAhead =
    errors::sentinel("e2ee: message too far ahead of the sender key");
KANDRO_SENTINEL inline const Error ErrTooOld =
    errors::sentinel("e2ee: message is older than the sender key held");
KANDRO_SENTINEL inline const Error ErrNoEntry =
    errors::sentinel("e2ee: key packet has no entry for this device");
KANDRO_SENTINEL inline const Error ErrFileDoesNotOpen =
    errors::sentinel("e2ee: the file does not open");
KANDRO_SENTINEL inline const Error ErrFileTooLong =
    errors::sentinel("e2ee: the file is longer than its size");

}  // namespace kandro::e2ee
