// Opening a downloaded sealed stream into a plain file beside it.
//
// The display name comes from the peer's message, so only its last path
// element is used and it goes through safeLocalName; the plain file is created
// exclusively under that name or its first free "stem n.ext" variant, so two
// openings never write into one file and nothing already there is replaced.
//
// Thread safety: stateless functions; the file system decides races.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/errors/result.h"

namespace kandro::client {

// The name a sealed item is opened under: the last element of `name` made
// safe (no "/", "..", leading dots or control characters; "file" for
// nothing).
std::string sealedFileName(std::string_view name);

struct OpenedFile {
  std::string path;
  int64_t size = 0;
};

// Decrypts the sealed stream at `sealedPath` (sealed for `fileID` under
// `key`) into a new file in the same folder named after `name`.
// On success the sealed stream is removed. On failure the new file is
// removed; the sealed stream goes too when it does not authenticate
// ("e2ee: the file does not open"), and stays after any other failure.
Result<OpenedFile> openSealedDownload(const std::string& sealedPath, const std::string& fileID,
                                      std::span<const uint8_t> key, std::string_view name);

}  // namespace kandro::client
