// The layout rules of a formatted text shared by the text item and its
// worker: the fonts of the block kinds, the character formats of the styled
// runs, and, for a long text, its cut into pieces of a few thousand units
// that are laid out one at a time.
//
// A long text is prepared off the main thread (`prepareLongText`): its blocks
// and display texts are made, every block is cut into pieces (after a line
// break where there is one near the end of a piece, else after a space, else
// anywhere but inside a surrogate pair), and each piece is laid out once at
// the width it is shown in to learn its height; the layouts are let go again.
// The item then lays out only the pieces on screen.
//
// Thread safety: plain functions on their arguments; QFont and QTextLayout
// are used on the calling thread only.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include "app/text/formatted_text.h"

namespace kandro::text {

// A text longer than this (UTF-16 units) is laid out in pieces.
inline constexpr qsizetype kLongTextUnits = 4000;
// The most units of one piece.
inline constexpr qsizetype kPieceUnits = 2000;

struct FormatColors {
  QColor accent;
  QColor codeFill;
};

// The font of a block of `kind` ("h1", "h2", "pre" or none) for `base`.
QFont blockFont(const QFont& base, const std::optional<std::string>& kind);
// How far a block's text is set in from its frame's leading edge.
qreal blockIndent(const std::optional<std::string>& kind);
// The text as laid out: a newline inside a block becomes a line separator
// (same length, so every offset holds).
QString laidOutText(const QString& display);
// The formats of the runs of `display` that fall in [from, to), relative to
// `from`.
QList<QTextLayout::FormatRange> runFormats(const DisplayText& display, qsizetype from, qsizetype to,
                                           const FormatColors& colors);
// Lays `layout` out in lines of `width` from y 0; gives the height.
qreal layOutLines(QTextLayout& layout, qreal width);

struct PieceBlock {
  std::optional<std::string> kind;
  qsizetype start = 0;  // where the block's text begins in the whole text
  DisplayText display;
  QString laidOut;
  QFont font;
};

struct TextPiece {
  int block = 0;
  qsizetype from = 0;  // units of the block's display text
  qsizetype to = 0;
  qreal height = 0;  // of its lines
  int lines = 0;
};

struct LongText {
  std::vector<PieceBlock> blocks;
  std::vector<TextPiece> pieces;
};

// Where the pieces of a text of `units` end: each at most kPieceUnits long.
std::vector<qsizetype> pieceEnds(const QString& laidOut);
// What a piece lays out: its units without the line break it ends with (the
// next piece starts on the next line).
QString pieceText(const PieceBlock& block, const TextPiece& piece);

// The blocks and measured pieces of `text` shown `width` wide; nothing when
// `cancelled` turned true meanwhile. The last few texts prepared are kept
// (a list makes a row's item anew each time it comes back into sight).
std::shared_ptr<const LongText> preparedLongText(const QString& text,
                                                 const std::vector<TextEntity>& entities,
                                                 const QFont& font, qreal width);
std::shared_ptr<const LongText> prepareLongText(const QString& text,
                                                const std::vector<TextEntity>& entities,
                                                const QFont& font, qreal width,
                                                const std::atomic<bool>& cancelled);

}  // namespace kandro::text
