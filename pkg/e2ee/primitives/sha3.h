// SHA-3 hashes and SHAKE extendable-output functions (FIPS 202) over OpenSSL.
//
// Each call hashes the concatenation of `parts` in one go. OpenSSL 3.0 can
// squeeze a SHAKE state only once, so callers that need more output later ask
// again with a larger length: the shorter output is always a prefix of the
// longer one.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace kandro::e2ee::sha3 {

using Parts = std::initializer_list<std::span<const uint8_t>>;

void sha3256(Parts parts, std::span<uint8_t, 32> out);
void sha3512(Parts parts, std::span<uint8_t, 64> out);
void shake128(Parts parts, std::span<uint8_t> out);
void shake256(Parts parts, std::span<uint8_t> out);

}  // namespace kandro::e2ee::sha3
