#include "pkg/e2ee/safety_code.h"

#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"

namespace kandro::e2ee {

namespace {
constexpr std::string_view kPieceLetters = "KQRBNPkqrbnp";
}  // namespace

Result<std::string> safetyFingerprint(std::string_view name, std::span<const uint8_t> accountKey) {
  auto input = FieldWriter(labels::kSafetyCode).field(name).field(accountKey).finish();
  if (!input.ok()) return input.error();
  Sha512Digest digest = sha512({*input});
  for (int round = 1; round < kFingerprintRounds; ++round) digest = sha512({digest, accountKey});

  std::string out;
  out.reserve(kFingerprintDigits);
  for (size_t g = 0; g < 6; ++g) {
    uint64_t v = 0;
    for (size_t i = 0; i < 5; ++i) v = (v << 8) | digest[5 * g + i];
    const std::string group = std::to_string(v % 100000);
    out.append(5 - group.size(), '0');
    out += group;
  }
  return out;
}

Result<std::string> SafetyCode(std::string_view nameA, std::span<const uint8_t> accountKeyA,
                               std::string_view nameB, std::span<const uint8_t> accountKeyB) {
  auto a = safetyFingerprint(nameA, accountKeyA);
  if (!a.ok()) return a.error();
  auto b = safetyFingerprint(nameB, accountKeyB);
  if (!b.ok()) return b.error();
  return *a <= *b ? *a + *b : *b + *a;
}

Result<SafetyBoardSquares> SafetyBoard(std::string_view code) {
  if (code.size() != kSafetyCodeDigits ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return ErrMalformed;
  }
  const uint8_t terminator[1] = {0x00};
  const Sha512Digest digest = sha512({asBytes(labels::kSafetyBoard), asBytes(code), terminator});
  SafetyBoardSquares board{};
  for (size_t i = 0; i < kSafetyBoardSquares; ++i) {
    board[i] = digest[i] < 0x80 ? 0 : static_cast<uint8_t>((digest[i] - 0x80) % 12 + 1);
  }
  return board;
}

std::string safetyBoardText(const SafetyBoardSquares& board) {
  std::string out;
  out.reserve(board.size());
  for (uint8_t square : board) {
    out += (square >= 1 && square <= 12) ? kPieceLetters[square - 1] : '.';
  }
  return out;
}

}  // namespace kandro::e2ee
