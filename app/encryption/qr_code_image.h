// A text as a QR code picture: the symbol at correction level Q in byte mode
// (the text's UTF-8), dark modules #0B2547 on white with a quiet zone of its
// own, and over its middle a white square with the app's mark, small enough
// for the error correction to read through it.
//
// Thread safety: pure functions, any thread (QImage and QPainter on images
// only).
#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace kandro::encryption {

// The symbol's bitmap at one pixel per module, quiet zone included, and n,
// its width in modules (the quiet zone counted).
struct QRSymbol {
  QImage image;
  int modules = 0;
};

inline constexpr int kQRQuietZone = 4;
// The smallest symbol drawn (29 modules before the quiet zone): the centre
// square would hide too much of versions 1 and 2.
inline constexpr int kQRMinimumVersion = 3;
// The colour of the dark modules.
QColor qrDarkColour();

// The symbol of `text`; none when the text does not fit the largest symbol at
// level Q (or the encoder fails otherwise).
std::optional<QRSymbol> makeQRImage(const QString& text);

// The side of the white centre square, in modules, of a symbol n modules
// wide: 0.24·n to the nearest whole number, made odd, and at least 7.
int centrePatchModules(int n);

// Draws `symbol` fitted into `area` (a square as wide as the smaller side,
// centred), modules with hard edges, and the centre square with `mark`
// fitted one module in from its edge. A null `mark` leaves the square white.
void paintQRCode(QPainter& painter, const QRectF& area, const QRSymbol& symbol, const QImage& mark);

// The whole picture of `text` as an image `side` pixels square, drawn as
// paintQRCode does; a null image when the text has no symbol.
QImage renderQRCode(const QString& text, int side, const QImage& mark);

}  // namespace kandro::encryption
