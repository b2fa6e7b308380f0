// The one-block steps of HMAC-SHA256 that the library's HMAC and HKDF are
// built from (crypto_util.cpp), in two builds: one over OpenSSL's SHA-256
// block function, and on x86-64 one written with the SHA extensions
// (hmac_blocks_shani.cpp), chosen at start when the processor has them.
// Both give the same bytes.
//
// Blocks are 64 bytes and already padded as SHA-256's final block after one
// earlier block (the key's pad block). Chaining values are SHA-256 states as
// eight words. Nothing here branches on the data. The OpenSSL build wipes the
// hash states it worked in; the SHA-extension build holds its states in
// registers (the compiler may keep a few in the stack's red zone), as
// OpenSSL's own SHA code does. The callers wipe the blocks, keys and chaining
// values they pass.
// Thread safety: the tables are constant.
#pragma once

#include <cstdint>

namespace kandro::e2ee::hmac_blocks {

struct Kernels {
  // The chaining values after the one block key ^ ipad and key ^ opad, for a
  // key of 64 bytes (shorter keys zero-padded).
  void (*pads)(const uint8_t* key, uint32_t* inner, uint32_t* outer);
  // The MAC whose inner message is `block`: the outer hash of the inner one.
  void (*mac)(const uint32_t* inner, const uint32_t* outer, const uint8_t* block, uint8_t* out);
  // Two MACs, each under its own key (which may be the same), hashed side
  // by side.
  void (*mac2)(const uint32_t* innerA, const uint32_t* outerA, const uint32_t* innerB,
               const uint32_t* outerB, const uint8_t* blockA, const uint8_t* blockB, uint8_t* outA,
               uint8_t* outB);
};

extern const Kernels kOpensslKernels;
#if defined(KANDRO_E2EE_SHANI)
extern const Kernels kShaNiKernels;
#endif

}  // namespace kandro::e2ee::hmac_blocks
