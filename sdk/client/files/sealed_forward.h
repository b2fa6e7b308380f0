// Forwarding a stored media item to another chat without uploading it again:
// which forwards the stored copy can serve, and the body of the new message.
//
// Thread safety: stateless.
#pragma once

#include <cstdint>
#include <string>

#include "internal/errors/result.h"
#include "sdk/client/files/sealed_media_record.h"

namespace kandro::client {

// The stored copy cannot serve this forward; the app sends the file anew.
KANDRO_SENTINEL inline const Error ErrUploadAgain =
    errors::sentinel("forward: upload the file again");
KANDRO_SENTINEL inline const Error ErrNotStoredFile =
    errors::sentinel("forward: not a stored file");
KANDRO_SENTINEL inline const Error ErrNotSealedMedia =
    errors::sentinel("e2ee: not a sealed media message");

struct ForwardPlan {
  bool sealed = false;  // goes as a sealed media message; else a plain "media" message
  std::string body;     // {"media": ...}
};

// The plan for forwarding `f` to `target`, whose chat is sealed or not, at
// `nowMs` (Unix milliseconds). Errors in the order they are checked: an
// expired item (ErrUploadAgain), a file id that is not a UUID
// (ErrNotStoredFile); a sealed item into a plain chat (ErrUploadAgain) or with
// a bad key or type (ErrNotSealedMedia); a plain item into a sealed chat, a
// channel, a group other than the one it came from, from a special store, of
// type "file" or of an unknown type (ErrUploadAgain).
Result<ForwardPlan> planForward(const MediaForward& f, const std::string& target, bool targetSealed,
                                int64_t nowMs);

}  // namespace kandro::client
