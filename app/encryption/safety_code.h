// The safety code of a chat as the safety-code sheet shows it: the 60 digits
// and the 64 squares of the chess position, parsed from the SDK's two texts.
//
// Both users' apps derive the same code from both account keys, so the users
// can compare it outside the app. A text that is not exactly what the SDK
// makes (60 digits, 64 board characters of ".KQRBNPkqrbnp") gives no code.
//
// Known to QML as the value types `safetyCode` (digits, digitGroups and
// squares: 64 entries, a `safetySquare` or undefined for an empty square) and
// `safetySquare` (piece, white).
//
// Thread safety: a value type; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kandro::encryption {

struct SafetySquare {
  Q_GADGET
  QML_VALUE_TYPE(safetySquare)
  Q_PROPERTY(int piece MEMBER piece)
  Q_PROPERTY(bool white MEMBER white)

 public:
  int piece = 0;  // index in "KQRBNP": 0 king … 5 pawn
  bool white = false;
  friend bool operator==(const SafetySquare&, const SafetySquare&) = default;
};

struct SafetyCode {
  Q_GADGET
  QML_VALUE_TYPE(safetyCode)
  Q_PROPERTY(QString digits READ digitText)
  Q_PROPERTY(QStringList digitGroups READ digitGroupList)
  Q_PROPERTY(QVariantList squares READ squareList)

 public:
  static constexpr std::string_view kPieceLetters = "KQRBNP";
  static constexpr std::size_t kDigits = 60;
  static constexpr std::size_t kSquares = 64;
  static constexpr std::size_t kGroupSize = 5;

  std::string digits;
  std::array<std::optional<SafetySquare>, kSquares> squares;  // row by row; none = empty

  // The code of the SDK's digit and board texts, or none.
  static std::optional<SafetyCode> parse(std::string_view digits, std::string_view board);

  // The digits in consecutive groups of five: twelve groups.
  std::vector<std::string> digitGroups() const;

  // The same for QML.
  QString digitText() const { return QString::fromStdString(digits); }
  QStringList digitGroupList() const;
  QVariantList squareList() const;

  friend bool operator==(const SafetyCode&, const SafetyCode&) = default;
};

}  // namespace kandro::encryption
