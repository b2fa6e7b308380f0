#include "app/encryption/safety_code.h"

#include "app/text/emoji.h"

namespace kandro::encryption {

std::optional<SafetyCode> SafetyCode::parse(std::string_view digits, std::string_view board) {
  // Lengths count what the user sees; a board character outside the allowed
  // set (any non-ASCII one among them) fails below in any case.
  if (text::graphemeCount(digits) != kDigits || board.size() != kSquares) return std::nullopt;
  SafetyCode code;
  code.digits = std::string(digits);
  for (std::size_t i = 0; i < kSquares; ++i) {
    const char c = board[i];
    if (c == '.') continue;
    const bool white = c >= 'A' && c <= 'Z';
    const char upper = white ? c : static_cast<char>(c - 'a' + 'A');
    const std::size_t piece =
        (c >= 'a' && c <= 'z') || white ? kPieceLetters.find(upper) : std::string_view::npos;
    if (piece == std::string_view::npos) return std::nullopt;
    code.squares[i] = SafetySquare{static_cast<int>(piece), white};
  }
  return code;
}

std::vector<std::string> SafetyCode::digitGroups() const {
  // Five characters a group; a group never ends inside a UTF-8 sequence.
  std::vector<std::string> groups;
  std::string group;
  std::size_t inGroup = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const auto byte = static_cast<unsigned char>(digits[i]);
    const bool starts = (byte & 0xC0) != 0x80;
    if (starts && inGroup == kGroupSize) {
      groups.push_back(std::move(group));
      group.clear();
      inGroup = 0;
    }
    if (starts) ++inGroup;
    group.push_back(digits[i]);
  }
  if (!group.empty()) groups.push_back(std::move(group));
  return groups;
}

QStringList SafetyCode::digitGroupList() const {
  QStringList out;
  for (const std::string& group : digitGroups()) out.append(QString::fromStdString(group));
  return out;
}

QVariantList SafetyCode::squareList() const {
  QVariantList out;
  for (const std::optional<SafetySquare>& square : squares) {
    out.append(square ? QVariant::fromValue(*square) : QVariant());
  }
  return out;
}

}  // namespace kandro::encryption
