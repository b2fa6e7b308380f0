// The digests of a file about to be sealed under a key that sealed it before:
// the SHA-256 of the whole file, and of each piece the sealer reads (64 KiB,
// the last one shorter), so that the pass that seals it can tell a piece
// that changed since before it is sealed.
//
// Thread safety: plain values and a stateless function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::client {

struct PlainDigests {
  std::string whole;                // 64 hex digits
  int64_t size = 0;                 // bytes hashed
  std::vector<std::string> pieces;  // 64 hex digits each, in order
};

// Reads the file at `path` once; "failed to read file: ..." when it cannot.
Result<PlainDigests> plainDigests(const std::string& path);

}  // namespace kandro::client
