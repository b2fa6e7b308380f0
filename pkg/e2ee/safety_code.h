// Safety code and safety board: what two users compare to make sure each holds
// the other's real account key.
//
// The code is 60 decimal digits: the 30-digit fingerprints of both sides (each
// from an account name and account public key through 5,200 SHA-512 rounds),
// smaller first, so both sides compute the same string. The board turns a code
// into 64 squares, each empty (0) or one of twelve chess pieces (1..12).
//
// Thread safety: pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/errors/result.h"

namespace kandro::e2ee {

inline constexpr size_t kFingerprintDigits = 30;
inline constexpr size_t kSafetyCodeDigits = 60;
inline constexpr size_t kSafetyBoardSquares = 64;
inline constexpr int kFingerprintRounds = 5200;

using SafetyBoardSquares = std::array<uint8_t, kSafetyBoardSquares>;

// The 30-digit fingerprint of one side. "e2ee: field too long" for a name or
// key over 65,535 bytes.
Result<std::string> safetyFingerprint(std::string_view name, std::span<const uint8_t> accountKey);

// The 60-digit code of two sides; swapping A and B gives the same code.
Result<std::string> SafetyCode(std::string_view nameA, std::span<const uint8_t> accountKeyA,
                               std::string_view nameB, std::span<const uint8_t> accountKeyB);

// The board of a code; "e2ee: malformed data" unless it is exactly 60 ASCII digits.
Result<SafetyBoardSquares> SafetyBoard(std::string_view code);

// 64 characters: "." for an empty square, else the piece's letter from
// "KQRBNPkqrbnp" (upper case one colour, lower case the other).
std::string safetyBoardText(const SafetyBoardSquares& board);

}  // namespace kandro::e2ee
