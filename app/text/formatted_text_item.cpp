#include "app/text/formatted_text_item.h"

#include <algorithm>
#include <cmath>

#include <map>

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QTextLayout>
#include <QThreadPool>

#include "app/text/pending_link.h"
#include "app/text/rich_text_value.h"

namespace kandro::text {
namespace {

constexpr qreal kBlockSpacing = 6;
constexpr qreal kQuoteBar = 3;
constexpr qreal kPrePadding = 8;
constexpr qreal kPreRadius = 8;
constexpr int kTickMs = 33;  // at most 30 frames a second
constexpr qreal kClickSlop = 4;

QColor withAlpha(QColor c, qreal factor) {
  c.setAlphaF(static_cast<float>(c.alphaF() * std::clamp<qreal>(factor, 0, 1)));
  return c;
}

}  // namespace

struct FormattedTextItem::LaidOutBlock {
  std::optional<std::string> kind;
  qsizetype start = 0;  // where the block's text begins in the whole text
  DisplayText display;
  QTextLayout layout;
  QRectF rect;         // the block's frame in the item
  QPointF textOrigin;  // where its layout is drawn

  qsizetype end() const { return start + display.styled.text.size(); }
};

// A long text as the item holds it: the worker's blocks and pieces, where
// each piece's frame lies, and the children drawing the pieces on screen.
struct FormattedTextItem::LongState {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  bool measured = false;
  qreal width = 0;
  std::shared_ptr<const LongText> laidOut;
  LongText empty;
  const LongText& text() const { return laidOut ? *laidOut : empty; }
  std::vector<QRectF> frames;  // each piece's frame in the item
  std::map<int, PieceTile*> tiles;
  QMetaObject::Connection frameHook;
  QRectF covered;  // the part of the item the tiles were last made for

  ~LongState() {
    *cancelled = true;
    QObject::disconnect(frameHook);
  }
};

// One piece of a long text on screen: its own layout, drawn in its frame.
class FormattedTextItem::PieceTile : public QQuickPaintedItem {
 public:
  PieceTile(FormattedTextItem* owner, int index) : QQuickPaintedItem(owner), owner_(owner) {
    this->index = index;
  }
  void paint(QPainter* painter) override { owner_->paintPiece(painter, *this); }

  int index = 0;
  QTextLayout layout;
  QPointF origin;  // where the layout is drawn in the tile

 private:
  FormattedTextItem* owner_;
};

FormattedTextItem::FormattedTextItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), colors_(std::make_unique<TextColors>()) {
  connect(colors_.get(), &TextColors::formatColorsChanged, this, [this] { relayout(); });
  connect(colors_.get(), &TextColors::paintColorsChanged, this, [this] {
    update();
    if (long_) {
      for (auto& [index, tile] : long_->tiles) tile->update();
    }
  });
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsFocusScope, false);
  setActiveFocusOnTab(false);
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] {
    update();
    if (long_) {
      for (auto& [index, tile] : long_->tiles) tile->update();
    }
  });
}

FormattedTextItem::~FormattedTextItem() = default;

void FormattedTextItem::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  relayout();
  emit contentChanged();
}

QVariantList FormattedTextItem::entities() const { return entitiesToVariant(entities_); }

void FormattedTextItem::setEntities(const QVariantList& entities) {
  setEntities(entitiesFromVariant(entities));
}

void FormattedTextItem::setEntities(std::vector<TextEntity> entities) {
  if (entities == entities_) return;
  entities_ = std::move(entities);
  const bool wasHidden = spoilerHidden();
  hasSpoiler_ = FormattedText::hasSpoiler(&entities_);
  relayout();
  emit contentChanged();
  if (wasHidden != spoilerHidden()) emit revealChanged();
}

void FormattedTextItem::setMaximumWidth(qreal width) {
  if (qFuzzyCompare(width, maximumWidth_)) return;
  maximumWidth_ = width;
  relayout();
  emit styleChanged();
}

void FormattedTextItem::setFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  relayout();
  emit styleChanged();
}

void FormattedTextItem::setReveal(qreal reveal) {
  reveal = std::clamp<qreal>(reveal, 0, 1);
  if (qFuzzyCompare(reveal + 1, reveal_ + 1)) return;
  reveal_ = reveal;
  updateTicking();
  update();
  emit revealChanged();
}

bool FormattedTextItem::spoilerHidden() const { return hasSpoiler_ && reveal_ < 1.0; }

QString FormattedTextItem::selectedText() const {
  if (selEnd_ <= selStart_) return {};
  return text_.mid(selStart_, selEnd_ - selStart_);
}

int FormattedTextItem::lineCount() const {
  int lines = 0;
  if (long_) {
    for (const TextPiece& piece : long_->text().pieces) lines += piece.lines;
    return lines;
  }
  for (const auto& block : blocks_) lines += block->layout.lineCount();
  return lines;
}

int FormattedTextItem::piecesShown() const {
  return long_ ? static_cast<int>(long_->tiles.size()) : 0;
}

bool FormattedTextItem::piecesMeasured() const { return long_ && long_->measured; }

void FormattedTextItem::selectAll() {
  selStart_ = 0;
  selEnd_ = text_.size();
  update();
  emit selectionChanged();
}

void FormattedTextItem::deselect() {
  if (selEnd_ <= selStart_) return;
  selStart_ = selEnd_ = 0;
  update();
  emit selectionChanged();
}

void FormattedTextItem::relayout() {
  blocks_.clear();
  ++generation_;
  selStart_ = std::min(selStart_, text_.size());
  selEnd_ = std::min(selEnd_, text_.size());
  if (text_.size() > kLongTextUnits) {
    startLongLayout();
    return;
  }
  if (long_) {
    dropPieces();
    long_.reset();
    setFlag(ItemHasContents, true);
  }
  std::vector<FormattedText::Block> parts;
  if (auto split = FormattedText::blocks(text_, &entities_)) {
    parts = std::move(*split);
  } else {
    parts.push_back({std::nullopt, text_, entities_});
  }

  const FormatColors colors{colors_->accentColor(), colors_->codeFill()};
  qsizetype start = 0;
  qreal natural = 0;
  for (auto& part : parts) {
    auto block = std::make_unique<LaidOutBlock>();
    block->kind = part.kind;
    block->start = start;
    start += part.text.size() + 1;
    block->display = FormattedText::text(part.text, &part.entities);
    block->layout.setFont(blockFont(font_, part.kind));
    block->layout.setText(laidOutText(block->display.styled.text));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    block->layout.setTextOption(option);
    block->layout.setFormats(
        runFormats(block->display, 0, block->display.styled.text.size(), colors));

    // The natural width: every paragraph on one line where it has no breaks.
    block->layout.beginLayout();
    for (QTextLine line = block->layout.createLine(); line.isValid();
         line = block->layout.createLine()) {
      line.setLineWidth(1e6);
    }
    block->layout.endLayout();
    natural = std::max(natural, block->layout.maximumWidth() + blockIndent(part.kind));
    blocks_.push_back(std::move(block));
  }

  const qreal width = std::ceil(std::min(natural, std::max<qreal>(maximumWidth_, 1)));
  qreal y = 0;
  for (auto& block : blocks_) {
    const qreal indent = blockIndent(block->kind);
    const qreal height = layOutLines(block->layout, std::max<qreal>(width - indent, 1));
    if (block->kind == "pre") {
      block->rect = QRectF(0, y, width, height + 2 * kPrePadding);
      block->textOrigin = QPointF(kPrePadding, y + kPrePadding);
    } else {
      block->rect = QRectF(0, y, width, height);
      block->textOrigin = QPointF(indent, y);
    }
    y += block->rect.height() + kBlockSpacing;
  }
  const qreal height = blocks_.empty() ? 0 : y - kBlockSpacing;
  setImplicitSize(width, std::ceil(height));
  updateTicking();
  update();
}

void FormattedTextItem::startLongLayout() {
  if (long_) dropPieces();
  long_ = std::make_unique<LongState>();
  setFlag(ItemHasContents, false);
  // A long text fills the width it may take.
  const qreal width = std::ceil(std::max<qreal>(maximumWidth_, 1));
  long_->width = width;
  // Until the worker's heights are in: its lines at the font's average
  // character width.
  const QFontMetricsF metrics(font_);
  const qreal perLine = std::max<qreal>(1, std::floor(width / metrics.averageCharWidth()));
  qreal lines = 0;
  qsizetype paragraph = 0;
  for (const QChar c : text_) {
    if (c == u'\n') {
      lines += std::max<qreal>(1, std::ceil(static_cast<qreal>(paragraph) / perLine));
      paragraph = 0;
    } else {
      ++paragraph;
    }
  }
  lines += std::max<qreal>(1, std::ceil(static_cast<qreal>(paragraph) / perLine));
  setImplicitSize(width, std::ceil(lines * metrics.lineSpacing()));
  watchFrames();
  // Prepared for an earlier item (the row was in sight before): at once.
  if (auto kept = preparedLongText(text_, entities_, font_, width)) {
    applyLongLayout(generation_, std::move(kept));
    return;
  }

  QPointer<FormattedTextItem> self(this);
  const std::uint64_t generation = generation_;
  auto cancelled = long_->cancelled;
  QThreadPool::globalInstance()->start(
      [self, generation, cancelled, text = text_, entities = entities_, font = font_, width] {
        auto laidOut = prepareLongText(text, entities, font, width, *cancelled);
        if (!laidOut) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, laidOut = std::move(laidOut)]() mutable {
              if (self) self->applyLongLayout(generation, std::move(laidOut));
            },
            Qt::QueuedConnection);
      });
  updateTicking();
}

void FormattedTextItem::applyLongLayout(std::uint64_t generation,
                                        std::shared_ptr<const LongText> laidOut) {
  if (generation != generation_ || !long_) return;
  dropPieces();
  long_->laidOut = std::move(laidOut);
  long_->measured = true;
  placePieces();
  emit contentChanged();
}

void FormattedTextItem::placePieces() {
  LongState& state = *long_;
  state.frames.clear();
  qreal y = 0;
  int lastBlock = -1;
  const auto& pieces = state.text().pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const TextPiece& piece = pieces[i];
    const bool first = piece.block != lastBlock;
    const bool last = i + 1 == pieces.size() || pieces[i + 1].block != piece.block;
    if (first && lastBlock >= 0) y += kBlockSpacing;
    lastBlock = piece.block;
    qreal height = piece.height;
    if (state.text().blocks[static_cast<std::size_t>(piece.block)].kind == "pre") {
      height += (first ? kPrePadding : 0) + (last ? kPrePadding : 0);
    }
    state.frames.emplace_back(0, y, state.width, height);
    y += height;
  }
  setImplicitSize(state.width, std::ceil(y));
  updatePieces();
}

void FormattedTextItem::dropPieces() {
  if (!long_) return;
  for (auto& [index, tile] : long_->tiles) delete tile;
  long_->tiles.clear();
  long_->covered = QRectF();
}

void FormattedTextItem::watchFrames() {
  if (!long_) return;
  QObject::disconnect(long_->frameHook);
  if (QQuickWindow* w = window()) {
    long_->frameHook = connect(w, &QQuickWindow::afterAnimating, this, [this] { updatePieces(); });
  }
  updatePieces();
}

// Keeps a child for every piece within a window's height of what the window
// shows of the item, and none for the others.
void FormattedTextItem::updatePieces() {
  if (!long_ || !long_->measured) return;
  LongState& state = *long_;
  QQuickWindow* w = window();
  if (w == nullptr || !isVisible()) {
    dropPieces();
    return;
  }
  QRectF seen = mapRectFromScene(QRectF(QPointF(0, 0), QSizeF(w->width(), w->height())));
  seen.adjust(0, -w->height(), 0, w->height());
  seen = seen.intersected(QRectF(0, 0, width(), height()));
  // Made for a part that still holds what should be there: nothing to do.
  if (!state.covered.isNull() && seen.top() >= state.covered.top() - 1 &&
      seen.bottom() <= state.covered.bottom() + 1 && !state.tiles.empty()) {
    return;
  }
  const auto& frames = state.frames;
  const auto firstIt =
      std::lower_bound(frames.begin(), frames.end(), seen.top(),
                       [](const QRectF& frame, qreal top) { return frame.bottom() <= top; });
  int first = static_cast<int>(firstIt - frames.begin());
  int last = first;
  while (last < static_cast<int>(frames.size()) &&
         frames[static_cast<std::size_t>(last)].top() < seen.bottom()) {
    ++last;
  }
  if (seen.isEmpty()) first = last = 0;
  for (auto it = state.tiles.begin(); it != state.tiles.end();) {
    if (it->first < first || it->first >= last) {
      delete it->second;
      it = state.tiles.erase(it);
    } else {
      ++it;
    }
  }
  const FormatColors colors{colors_->accentColor(), colors_->codeFill()};
  QRectF covered;
  for (int i = first; i < last; ++i) {
    const QRectF frame = frames[static_cast<std::size_t>(i)];
    covered = covered.isNull() ? frame : covered.united(frame);
    if (state.tiles.count(i) != 0) continue;
    const TextPiece& piece = state.text().pieces[static_cast<std::size_t>(i)];
    const PieceBlock& block = state.text().blocks[static_cast<std::size_t>(piece.block)];
    auto* tile = new PieceTile(this, i);
    tile->layout.setText(pieceText(block, piece));
    tile->layout.setFont(block.font);
    tile->layout.setFormats(runFormats(block.display, piece.from, piece.to, colors));
    layOutLines(tile->layout, std::max<qreal>(state.width - blockIndent(block.kind), 1));
    const bool firstOfBlock =
        i == 0 || state.text().pieces[static_cast<std::size_t>(i - 1)].block != piece.block;
    if (block.kind == "pre") {
      tile->origin = QPointF(kPrePadding, firstOfBlock ? kPrePadding : 0);
    } else {
      tile->origin = QPointF(blockIndent(block.kind), 0);
    }
    tile->setPosition(frame.topLeft());
    tile->setSize(frame.size());
    state.tiles.emplace(i, tile);
  }
  state.covered = covered;
}

namespace {

void paintBlockBackground(QPainter* painter, const std::optional<std::string>& kind,
                          const QRectF& rect, const TextColors& colors) {
  if (kind == "pre") {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.panelFill());
    painter->drawRoundedRect(rect, kPreRadius, kPreRadius);
  } else if (kind == "quote") {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.accentColor());
    painter->drawRoundedRect(QRectF(rect.x(), rect.y(), kQuoteBar, rect.height()), kQuoteBar / 2,
                             kQuoteBar / 2);
  }
}

}  // namespace

void FormattedTextItem::paintRuns(QPainter* painter, const QTextLayout& layout, QPointF origin,
                                  const DisplayText& display, qsizetype from, qsizetype start,
                                  const QColor& textColor, bool hidden, double time) const {
  painter->setPen(textColor);
  painter->setBrush(Qt::NoBrush);
  const qsizetype units = layout.text().size();
  QList<QTextLayout::FormatRange> overlays;
  if (selEnd_ > selStart_) {
    const qsizetype selFrom = std::max(selStart_, start + from);
    const qsizetype selTo = std::min(selEnd_, start + from + units);
    if (selFrom < selTo) {
      QTextCharFormat f;
      f.setBackground(colors_->selectionColor());
      overlays.append(
          {static_cast<int>(selFrom - start - from), static_cast<int>(selTo - selFrom), f});
    }
  }
  // The spoilers' pieces within this layout, in its own units.
  std::vector<std::pair<qsizetype, qsizetype>> spoilers;
  if (hidden) {
    for (const DisplayPiece& piece : display.pieces) {
      if (!piece.spoiler) continue;
      const qsizetype pFrom = std::max(piece.start, from) - from;
      const qsizetype pTo = std::min(piece.end, from + units) - from;
      if (pFrom >= pTo) continue;
      spoilers.emplace_back(pFrom, pTo);
      QTextCharFormat f;
      f.setForeground(withAlpha(textColor, reveal_));
      overlays.append({static_cast<int>(pFrom), static_cast<int>(pTo - pFrom), f});
    }
  }
  layout.draw(painter, origin, overlays);
  if (spoilers.empty()) return;
  painter->save();
  painter->setOpacity(painter->opacity() * (1 - reveal_));
  for (const auto& [pFrom, pTo] : spoilers) {
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      const qsizetype lineStart = line.textStart();
      const qsizetype lineEnd = lineStart + line.textLength();
      const qsizetype runFrom = std::max(pFrom, lineStart);
      const qsizetype runTo = std::min(pTo, lineEnd);
      if (runFrom >= runTo) continue;
      const qreal x1 = line.cursorToX(static_cast<int>(runFrom));
      const qreal x2 = line.cursorToX(static_cast<int>(runTo));
      const QRectF run(std::min(x1, x2), line.y(), std::abs(x2 - x1),
                       line.ascent() + line.descent());
      FormattedText::drawSpoilerDust(*painter, run.translated(origin), QBrush(textColor), time);
    }
  }
  painter->restore();
}

void FormattedTextItem::paint(QPainter* painter) {
  if (long_) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  const bool hidden = spoilerHidden();
  const double time = FormattedText::spoilerTime(QDateTime::currentMSecsSinceEpoch());
  for (const auto& block : blocks_) {
    paintBlockBackground(painter, block->kind, block->rect, *colors_);
    const QColor textColor = block->kind == "quote" ? colors_->secondaryColor() : colors_->color();
    paintRuns(painter, block->layout, block->textOrigin, block->display, 0, block->start, textColor,
              hidden, time);
  }
}

void FormattedTextItem::paintPiece(QPainter* painter, const PieceTile& tile) const {
  if (!long_) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  const TextPiece& piece = long_->text().pieces[static_cast<std::size_t>(tile.index)];
  const PieceBlock& block = long_->text().blocks[static_cast<std::size_t>(piece.block)];
  paintBlockBackground(painter, block.kind, QRectF(QPointF(0, 0), tile.size()), *colors_);
  const QColor textColor = block.kind == "quote" ? colors_->secondaryColor() : colors_->color();
  paintRuns(painter, tile.layout, tile.origin, block.display, piece.from, block.start, textColor,
            spoilerHidden(), FormattedText::spoilerTime(QDateTime::currentMSecsSinceEpoch()));
}

const FormattedTextItem::PieceTile* FormattedTextItem::tileAt(QPointF p) const {
  if (!long_ || long_->tiles.empty()) return nullptr;
  const PieceTile* nearest = nullptr;
  for (const auto& [index, tile] : long_->tiles) {
    nearest = tile;
    if (p.y() < tile->y() + tile->height()) break;
  }
  return nearest;
}

const FormattedTextItem::LaidOutBlock* FormattedTextItem::blockAt(QPointF p) const {
  const LaidOutBlock* nearest = nullptr;
  for (const auto& block : blocks_) {
    nearest = block.get();
    if (p.y() < block->rect.bottom() + kBlockSpacing / 2) break;
  }
  return nearest;
}

namespace {

// A layout of the item at a point: its own frame's, or a piece's.
struct LayoutHit {
  const QTextLayout* layout = nullptr;
  QPointF origin;  // of the layout in the item
  const DisplayText* display = nullptr;
  qsizetype from = 0;   // the layout's first unit in the display text
  qsizetype start = 0;  // the display text's first unit in the whole text
};

QTextLine lineAtY(const QTextLayout& layout, qreal y) {
  QTextLine hit = layout.lineAt(0);
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    hit = line;
    if (y < line.y() + line.height()) break;
  }
  return hit;
}

}  // namespace

std::optional<qsizetype> FormattedTextItem::offsetAt(QPointF p) const {
  LayoutHit hit;
  if (long_) {
    const PieceTile* tile = tileAt(p);
    if (!tile) return std::nullopt;
    const TextPiece& piece = long_->text().pieces[static_cast<std::size_t>(tile->index)];
    hit = {&tile->layout, tile->position() + tile->origin, nullptr, piece.from,
           long_->text().blocks[static_cast<std::size_t>(piece.block)].start};
  } else {
    const LaidOutBlock* block = blockAt(p);
    if (!block) return std::nullopt;
    hit = {&block->layout, block->textOrigin, nullptr, 0, block->start};
  }
  if (hit.layout->lineCount() == 0) return std::nullopt;
  const QPointF local = p - hit.origin;
  return hit.start + hit.from + lineAtY(*hit.layout, local.y()).xToCursor(local.x());
}

QString FormattedTextItem::linkAt(qreal x, qreal y) const {
  LayoutHit hit;
  if (long_) {
    const PieceTile* tile = tileAt({x, y});
    if (!tile) return {};
    const TextPiece& piece = long_->text().pieces[static_cast<std::size_t>(tile->index)];
    hit = {&tile->layout, tile->position() + tile->origin,
           &long_->text().blocks[static_cast<std::size_t>(piece.block)].display, piece.from, 0};
  } else {
    const LaidOutBlock* block = blockAt({x, y});
    if (!block) return {};
    hit = {&block->layout, block->textOrigin, &block->display, 0, 0};
  }
  const QPointF local = QPointF(x, y) - hit.origin;
  for (int i = 0; i < hit.layout->lineCount(); ++i) {
    const QTextLine line = hit.layout->lineAt(i);
    if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
    if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth()) return {};
    const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    return hit.display->styled.styleAt(hit.from + at).link;
  }
  return {};
}

QRectF FormattedTextItem::unitRect(int unit) const {
  auto rectIn = [unit](const QTextLayout& layout, qsizetype first, QPointF origin) -> QRectF {
    const int at = static_cast<int>(unit - first);
    const QTextLine line = layout.lineForTextPosition(at);
    if (!line.isValid()) return {};
    const qreal x1 = line.cursorToX(at);
    const qreal x2 = line.cursorToX(at + 1);
    return QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(origin);
  };
  if (long_) {
    for (const auto& [index, tile] : long_->tiles) {
      const TextPiece& piece = long_->text().pieces[static_cast<std::size_t>(index)];
      const qsizetype first =
          long_->text().blocks[static_cast<std::size_t>(piece.block)].start + piece.from;
      if (unit < first || unit >= first + (piece.to - piece.from)) continue;
      return rectIn(tile->layout, first, tile->position() + tile->origin);
    }
    return {};
  }
  for (const auto& block : blocks_) {
    if (unit < block->start || unit >= block->end()) continue;
    return rectIn(block->layout, block->start, block->textOrigin);
  }
  return {};
}

QString FormattedTextItem::blockKind(int index) const {
  if (index < 0 || index >= blockCount()) return {};
  const auto& kind = blocks_[static_cast<std::size_t>(index)]->kind;
  return kind ? QString::fromStdString(*kind) : QString();
}

QRectF FormattedTextItem::blockRect(int index) const {
  if (index < 0 || index >= blockCount()) return {};
  return blocks_[static_cast<std::size_t>(index)]->rect;
}

QVariantMap FormattedTextItem::readLink(const QString& url) {
  const auto link = PendingLink::fromInternalUrl(url);
  if (!link) return {{"valid", false}};
  const auto host =
      LinkConfirmSheet::claimedHost(link->shown, LinkConfirmSheet::cleanAddress(*link));
  return {{"valid", true},
          {"id", link->id()},
          {"address", link->address},
          {"shown", link->shown},
          {"clean", LinkConfirmSheet::cleanAddress(*link)},
          {"claimedHost", host.value_or(QString())},
          {"openable", LinkConfirmSheet::openableAddress(*link).has_value()}};
}

bool FormattedTextItem::isInternalLink(const QString& url) {
  return url.startsWith(QLatin1String(FormattedText::internalLinkScheme) + QLatin1String("://"));
}

bool FormattedTextItem::isWebLink(const QString& url) { return FormattedText::isWebLink(url); }

QString FormattedTextItem::maskingSpoilers(const QString& text, const QVariantList& entities) {
  return FormattedText::maskingSpoilers(text, entitiesFromVariant(entities));
}

void FormattedTextItem::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position();
  dragged_ = false;
  anchor_ = offsetAt(pressAt_).value_or(-1);
  forceActiveFocus(Qt::MouseFocusReason);
  event->accept();
}

void FormattedTextItem::mouseMoveEvent(QMouseEvent* event) {
  if ((event->position() - pressAt_).manhattanLength() > kClickSlop) dragged_ = true;
  if (!dragged_ || anchor_ < 0) return;
  const auto at = offsetAt(event->position());
  if (!at) return;
  selStart_ = std::min(anchor_, *at);
  selEnd_ = std::max(anchor_, *at);
  update();
  emit selectionChanged();
}

void FormattedTextItem::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_) return;
  deselect();
  if (spoilerHidden()) {
    emit revealRequested();
    return;
  }
  const QString link = linkAt(event->position().x(), event->position().y());
  if (!link.isEmpty()) emit linkActivated(link);
}

void FormattedTextItem::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && selEnd_ > selStart_) {
    QGuiApplication::clipboard()->setText(selectedText());
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    event->accept();
    return;
  }
  QQuickPaintedItem::keyPressEvent(event);
}

void FormattedTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  updatePieces();
}

void FormattedTextItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemActiveFocusHasChanged && !value.boolValue) deselect();
  if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateTicking();
  if (change == ItemSceneChange) watchFrames();
  if (change == ItemVisibleHasChanged) updatePieces();
  QQuickPaintedItem::itemChange(change, value);
}

void FormattedTextItem::updateTicking() {
  const bool tick = spoilerHidden() && isVisible() && window() != nullptr;
  if (tick && !tick_.isActive()) tick_.start();
  if (!tick) tick_.stop();
}

}  // namespace kandro::text
