// Limits and fixed errors of the profile and contacts requests (frame types
// 40 and 41). Callers compare the errors with errors::is.
//
// Thread safety: constants only.
#pragma once

#include <cstddef>

#include "internal/errors/error.h"

namespace kandro::client {

// Users named by one batch profile fetch.
inline constexpr size_t kProfileBatchMax = 300;
// Largest avatar picture and profile media item, before base64.
inline constexpr size_t kAvatarMaxBytes = 1048576;
inline constexpr size_t kProfileMediaMaxBytes = 1048576;
// Contact records in one upload.
inline constexpr size_t kContactsUpsertMax = 200;

KANDRO_SENTINEL inline const Error ErrProfileBatchSize =
    errors::sentinel("a profile batch holds 1 to 300 peers");
KANDRO_SENTINEL inline const Error ErrAvatarSize =
    errors::sentinel("avatar must be 1 to 1048576 bytes");
KANDRO_SENTINEL inline const Error ErrNoProfileMedia =
    errors::sentinel("the server does not keep profile media");
KANDRO_SENTINEL inline const Error ErrProfileMediaSize =
    errors::sentinel("profile media must be 1 to 1048576 bytes");
KANDRO_SENTINEL inline const Error ErrProfileRequestTooLarge =
    errors::sentinel("request larger than frame.ProfileFrameMaxBytes");
KANDRO_SENTINEL inline const Error ErrContactsUpsertSize =
    errors::sentinel("upsert takes 1 to 200 contacts");
KANDRO_SENTINEL inline const Error ErrNoBlockList =
    errors::sentinel("the server has no block list");

}  // namespace kandro::client
