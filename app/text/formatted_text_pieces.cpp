#include "app/text/formatted_text_pieces.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include <QFontDatabase>
#include <QTextOption>

namespace kandro::text {
namespace {

constexpr qreal kQuoteIndent = 3 + 8;  // the bar and the gap after it
constexpr qreal kPreIndent = 2 * 8;    // the panel's padding on both sides
// A piece ends after a line break found in its last part this long, else
// after a space found there.
constexpr qsizetype kBreakSearch = kPieceUnits / 2;

struct Prepared {
  QString text;
  std::vector<TextEntity> entities;
  QFont font;
  qreal width = 0;
  std::shared_ptr<const LongText> laidOut;
};

constexpr std::size_t kKeptTexts = 4;

std::mutex& preparedMu() {
  static std::mutex mu;
  return mu;
}

std::deque<Prepared>& prepared() {
  static std::deque<Prepared> kept;
  return kept;
}

QFont scaled(QFont font, qreal factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  }
  return font;
}

}  // namespace

QFont blockFont(const QFont& base, const std::optional<std::string>& kind) {
  if (kind == "h1") {
    QFont font = scaled(base, 1.3);
    font.setWeight(QFont::Bold);
    return font;
  }
  if (kind == "h2") {
    QFont font = scaled(base, 1.15);
    font.setWeight(QFont::DemiBold);
    return font;
  }
  if (kind == "pre") {
    QFont font = scaled(base, 0.92);
    font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Normal);
    return font;
  }
  return base;
}

qreal blockIndent(const std::optional<std::string>& kind) {
  if (kind == "quote") return kQuoteIndent;
  if (kind == "pre") return kPreIndent;
  return 0;
}

QString laidOutText(const QString& display) {
  QString laidOut = display;
  laidOut.replace(u'\n', QChar::LineSeparator);
  return laidOut;
}

QList<QTextLayout::FormatRange> runFormats(const DisplayText& display, qsizetype from, qsizetype to,
                                           const FormatColors& colors) {
  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QList<QTextLayout::FormatRange> formats;
  const auto& runs = display.styled.runs;
  // The runs are in text order: start at the last one that begins before
  // `from`.
  auto it = std::upper_bound(runs.begin(), runs.end(), from,
                             [](qsizetype at, const StyledRun& run) { return at < run.start; });
  if (it != runs.begin()) --it;
  for (; it != runs.end() && it->start < to; ++it) {
    const StyledRun& run = *it;
    const TextStyle& s = run.style;
    const qsizetype start = std::max(run.start, from);
    const qsizetype end = std::min(run.start + run.length, to);
    if (s == TextStyle{} || start >= end) continue;
    QTextCharFormat f;
    if (s.intents & intentStronglyEmphasized) f.setFontWeight(QFont::Bold);
    if (s.intents & intentEmphasized) f.setFontItalic(true);
    if (s.intents & intentStrikethrough) f.setFontStrikeOut(true);
    if (s.code) {
      f.setFontFamilies(QStringList{mono});
      f.setBackground(colors.codeFill);
    }
    if (!s.link.isEmpty()) f.setForeground(colors.accent);
    if (s.underline) f.setFontUnderline(true);
    formats.append({static_cast<int>(start - from), static_cast<int>(end - start), f});
  }
  return formats;
}

qreal layOutLines(QTextLayout& layout, qreal width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return height;
}

std::vector<qsizetype> pieceEnds(const QString& laidOut) {
  std::vector<qsizetype> ends;
  const qsizetype size = laidOut.size();
  qsizetype from = 0;
  while (size - from > kPieceUnits) {
    const qsizetype limit = from + kPieceUnits;
    qsizetype end = 0;
    for (qsizetype i = limit - 1; i >= limit - kBreakSearch && end == 0; --i) {
      if (laidOut[i] == QChar::LineSeparator) end = i + 1;
    }
    for (qsizetype i = limit - 1; i >= limit - kBreakSearch && end == 0; --i) {
      if (laidOut[i].isSpace()) end = i + 1;
    }
    if (end == 0) end = laidOut[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    ends.push_back(end);
    from = end;
  }
  ends.push_back(size);
  return ends;
}

QString pieceText(const PieceBlock& block, const TextPiece& piece) {
  qsizetype length = piece.to - piece.from;
  if (length > 0 && block.laidOut[piece.to - 1] == QChar::LineSeparator) --length;
  return block.laidOut.mid(piece.from, length);
}

std::shared_ptr<const LongText> preparedLongText(const QString& text,
                                                 const std::vector<TextEntity>& entities,
                                                 const QFont& font, qreal width) {
  std::lock_guard lock(preparedMu());
  for (const Prepared& p : prepared()) {
    if (p.width == width && p.font == font && p.entities == entities && p.text == text) {
      return p.laidOut;
    }
  }
  return nullptr;
}

std::shared_ptr<const LongText> prepareLongText(const QString& text,
                                                const std::vector<TextEntity>& entities,
                                                const QFont& font, qreal width,
                                                const std::atomic<bool>& cancelled) {
  if (auto kept = preparedLongText(text, entities, font, width)) return kept;
  auto made = std::make_shared<LongText>();
  LongText& out = *made;
  std::vector<FormattedText::Block> parts;
  if (auto split = FormattedText::blocks(text, &entities)) {
    parts = std::move(*split);
  } else {
    parts.push_back({std::nullopt, text, entities});
  }
  qsizetype start = 0;
  for (auto& part : parts) {
    PieceBlock block;
    block.kind = part.kind;
    block.start = start;
    start += part.text.size() + 1;
    block.display = FormattedText::text(part.text, &part.entities);
    block.laidOut = laidOutText(block.display.styled.text);
    block.font = blockFont(font, part.kind);
    out.blocks.push_back(std::move(block));
  }
  if (cancelled) return nullptr;
  // Layout needs colours only to draw: any will do for the heights.
  const FormatColors none;
  for (int b = 0; b < static_cast<int>(out.blocks.size()); ++b) {
    const PieceBlock& block = out.blocks[static_cast<std::size_t>(b)];
    const qreal inner = std::max<qreal>(width - blockIndent(block.kind), 1);
    qsizetype from = 0;
    for (const qsizetype to : pieceEnds(block.laidOut)) {
      if (cancelled) return nullptr;
      TextPiece piece;
      piece.block = b;
      piece.from = from;
      piece.to = to;
      QTextLayout layout(pieceText(block, piece), block.font);
      layout.setFormats(runFormats(block.display, from, to, none));
      piece.height = layOutLines(layout, inner);
      piece.lines = layout.lineCount();
      out.pieces.push_back(piece);
      from = to;
    }
  }
  std::lock_guard lock(preparedMu());
  prepared().push_front({text, entities, font, width, made});
  if (prepared().size() > kKeptTexts) prepared().pop_back();
  return made;
}

}  // namespace kandro::text
