// The pictures of the six chess pieces, shared by the safety board and the
// verification tiles: "chess_" and the kind's name, a kind below 0 counting
// as the king and one above 5 as the pawn. Known to QML as the singleton
// `ChessPieces`.
//
// Thread safety: pure functions, any thread; the QML object on the main
// thread.
#pragma once

#include <algorithm>
#include <array>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::encryption {

inline constexpr std::array<const char*, 6> chessPieceNames = {"king",   "queen",  "rook",
                                                               "bishop", "knight", "pawn"};

// "chess_" and the clamped kind's name.
inline QString chessPictureName(int kind) {
  return QStringLiteral("chess_") + QLatin1String(chessPieceNames[std::clamp(kind, 0, 5)]);
}

// The resource path of that picture.
inline QString chessPicturePath(int kind) {
  return QStringLiteral(":/qt/qml/Kandro/Encryption/images/") + chessPictureName(kind) +
         QStringLiteral(".svg");
}

class ChessPieces : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString pictureName(int kind) const { return chessPictureName(kind); }
  Q_INVOKABLE QString picture(int kind) const { return chessPicturePath(kind); }
};

}  // namespace kandro::encryption
