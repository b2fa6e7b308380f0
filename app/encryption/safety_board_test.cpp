// The safety board's picture: the square colours from the top left, the
// pieces of the list over their squares (and only those), and the piece
// pictures' names with out-of-range kinds clamped.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>

#include "app/encryption/chess_pieces.h"
#include "app/encryption/safety_board_picture.h"

namespace kandro::encryption {
namespace {

constexpr int kBoard = 800;  // 100 pixels a square
constexpr int kCell = kBoard / 8;

QImage draw(const std::vector<std::optional<SafetySquare>>& squares) {
  QImage image(kBoard, kBoard, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  paintSafetyBoard(painter, QRectF(0, 0, kBoard, kBoard), squares);
  painter.end();
  return image;
}

// A pixel near the corner of square i, where no piece is drawn.
QRgb edgeOf(const QImage& image, int i) {
  return image.pixel((i % 8) * kCell + 2, (i / 8) * kCell + 50);
}
// The picture of square i, the square's edge excluded.
QImage inside(const QImage& image, int i) {
  return image.copy((i % 8) * kCell + 4, (i / 8) * kCell + 4, kCell - 8, kCell - 8);
}
bool plain(const QImage& square, QRgb colour) {
  for (int y = 0; y < square.height(); ++y) {
    for (int x = 0; x < square.width(); ++x) {
      if (square.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

TEST(SafetyBoard, SquaresAlternateFromALightTopLeft) {
  const QImage board = draw({});
  const QRgb light = SafetyBoardColours::light().rgb();
  const QRgb dark = SafetyBoardColours::dark().rgb();
  EXPECT_EQ(edgeOf(board, 0), light);
  EXPECT_EQ(edgeOf(board, 7), dark);
  EXPECT_EQ(edgeOf(board, 56), dark);
  EXPECT_EQ(edgeOf(board, 63), light);
  // No pieces on an empty list.
  for (int i : {0, 9, 27, 63}) EXPECT_TRUE(plain(inside(board, i), edgeOf(board, i))) << i;
  // The rounded corners leave the background.
  EXPECT_EQ(board.pixel(0, 0), QColor(Qt::magenta).rgb());
  EXPECT_EQ(board.pixel(kBoard - 1, kBoard - 1), QColor(Qt::magenta).rgb());
}

TEST(SafetyBoard, PiecesLieOverTheirEntriesOnly) {
  std::vector<std::optional<SafetySquare>> squares(66);
  squares[0] = SafetySquare{0, true};
  squares[2] = SafetySquare{0, false};
  squares[4] = SafetySquare{-1, true};
  squares[16] = SafetySquare{5, true};
  squares[18] = SafetySquare{9, true};
  squares[64] = SafetySquare{1, true};  // past the 64th: not drawn
  squares[65] = SafetySquare{1, true};
  const QImage board = draw(squares);

  EXPECT_FALSE(plain(inside(board, 0), edgeOf(board, 0)));
  EXPECT_TRUE(plain(inside(board, 1), edgeOf(board, 1)));
  // A white and a black piece of one kind differ only in colour.
  EXPECT_NE(inside(board, 0), inside(board, 2));
  EXPECT_EQ(board.pixel(50, 70), QColor(Qt::white).rgb());
  EXPECT_EQ(board.pixel(2 * kCell + 50, 70), SafetyBoardColours::blackPiece().rgb());
  // Kind -1 is drawn as the king, kind 9 as the pawn.
  EXPECT_EQ(inside(board, 4), inside(board, 0));
  EXPECT_EQ(inside(board, 18), inside(board, 16));
  EXPECT_NE(inside(board, 16), inside(board, 0));

  // A short list leaves the squares after its end empty.
  const QImage shortList = draw({SafetySquare{3, false}});
  EXPECT_FALSE(plain(inside(shortList, 0), edgeOf(shortList, 0)));
  EXPECT_TRUE(plain(inside(shortList, 1), edgeOf(shortList, 1)));
}

TEST(ChessPieces, PictureNamesClampTheKind) {
  struct Case {
    int kind;
    const char* name;
  };
  constexpr std::array cases = {Case{-1, "chess_king"}, Case{0, "chess_king"},
                                Case{3, "chess_bishop"}, Case{5, "chess_pawn"},
                                Case{6, "chess_pawn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(chessPictureName(c.kind), QLatin1String(c.name));
    EXPECT_FALSE(QImage(chessPicturePath(c.kind)).isNull());
  }
}

}  // namespace
}  // namespace kandro::encryption
