#include "app/text/formatted_text_item.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include "app/text/pending_link.h"
#include "app/text/rich_text_value.h"

namespace kandro::text {
namespace {

constexpr qreal kBlockSpacing = 6;
constexpr qreal kQuoteBar = 3;
constexpr qreal kQuoteGap = 8;
constexpr qreal kPrePadding = 8;
constexpr qreal kPreRadius = 8;
constexpr int kTickMs = 33;  // at most 30 frames a second
constexpr qreal kClickSlop = 4;

QFont scaled(QFont font, qreal factor) {
  if (font.pointSizeF() > 0) {
    font.setPointSizeF(font.pointSizeF() * factor);
  } else if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  }
  return font;
}

QFont monospaced(const QFont& base, qreal factor) {
  QFont f = scaled(base, factor);
  f.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
  f.setStyleHint(QFont::Monospace);
  f.setWeight(QFont::Normal);
  return f;
}

qreal indentOf(const std::optional<std::string>& kind) {
  if (kind == "quote") return kQuoteBar + kQuoteGap;
  if (kind == "pre") return 2 * kPrePadding;
  return 0;
}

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

FormattedTextItem::FormattedTextItem(QQuickItem* parent)
    : QQuickPaintedItem(parent), colors_(std::make_unique<TextColors>()) {
  connect(colors_.get(), &TextColors::formatColorsChanged, this, [this] { relayout(); });
  connect(colors_.get(), &TextColors::paintColorsChanged, this, [this] { update(); });
  setAcceptedMouseButtons(Qt::LeftButton);
  setFlag(ItemIsFocusScope, false);
  setActiveFocusOnTab(false);
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] { update(); });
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
  for (const auto& block : blocks_) lines += block->layout.lineCount();
  return lines;
}

void FormattedTextItem::selectAll() {
  selStart_ = 0;
  selEnd_ = text_.size();
  update();
  emit selectionChanged();
}

void FormattedTextItem::relayout() {
  blocks_.clear();
  selStart_ = std::min(selStart_, text_.size());
  selEnd_ = std::min(selEnd_, text_.size());
  std::vector<FormattedText::Block> parts;
  if (auto split = FormattedText::blocks(text_, &entities_)) {
    parts = std::move(*split);
  } else {
    parts.push_back({std::nullopt, text_, entities_});
  }

  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  qsizetype start = 0;
  qreal natural = 0;
  for (auto& part : parts) {
    auto block = std::make_unique<LaidOutBlock>();
    block->kind = part.kind;
    block->start = start;
    start += part.text.size() + 1;
    block->display = FormattedText::text(part.text, &part.entities);

    QFont font = font_;
    if (part.kind == "h1") {
      font = scaled(font_, 1.3);
      font.setWeight(QFont::Bold);
    } else if (part.kind == "h2") {
      font = scaled(font_, 1.15);
      font.setWeight(QFont::DemiBold);
    } else if (part.kind == "pre") {
      font = monospaced(font_, 0.92);
    }
    block->layout.setFont(font);
    // The layout breaks a line only at the line separator: a newline inside
    // a block becomes one (same length, so every offset holds).
    QString laidOut = block->display.styled.text;
    laidOut.replace(u'\n', QChar::LineSeparator);
    block->layout.setText(laidOut);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    block->layout.setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    for (const StyledRun& run : block->display.styled.runs) {
      const TextStyle& s = run.style;
      if (s == TextStyle{}) continue;
      QTextCharFormat f;
      if (s.intents & intentStronglyEmphasized) f.setFontWeight(QFont::Bold);
      if (s.intents & intentEmphasized) f.setFontItalic(true);
      if (s.intents & intentStrikethrough) f.setFontStrikeOut(true);
      if (s.code) {
        f.setFontFamilies(QStringList{mono});
        f.setBackground(colors_->codeFill());
      }
      if (!s.link.isEmpty()) f.setForeground(colors_->accentColor());
      if (s.underline) f.setFontUnderline(true);
      formats.append({static_cast<int>(run.start), static_cast<int>(run.length), f});
    }
    block->layout.setFormats(formats);

    // The natural width: every paragraph on one line where it has no breaks.
    block->layout.beginLayout();
    for (QTextLine line = block->layout.createLine(); line.isValid();
         line = block->layout.createLine()) {
      line.setLineWidth(1e6);
    }
    block->layout.endLayout();
    natural = std::max(natural, block->layout.maximumWidth() + indentOf(part.kind));
    blocks_.push_back(std::move(block));
  }

  const qreal width = std::ceil(std::min(natural, std::max<qreal>(maximumWidth_, 1)));
  qreal y = 0;
  for (auto& block : blocks_) {
    const qreal indent = indentOf(block->kind);
    const qreal inner = std::max<qreal>(width - indent, 1);
    qreal height = 0;
    block->layout.beginLayout();
    for (QTextLine line = block->layout.createLine(); line.isValid();
         line = block->layout.createLine()) {
      line.setLineWidth(inner);
      line.setPosition(QPointF(0, height));
      height += line.height();
    }
    block->layout.endLayout();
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

void FormattedTextItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing, true);
  const bool hidden = spoilerHidden();
  const double time = FormattedText::spoilerTime(QDateTime::currentMSecsSinceEpoch());
  for (const auto& block : blocks_) {
    if (block->kind == "pre") {
      painter->setPen(Qt::NoPen);
      painter->setBrush(colors_->panelFill());
      painter->drawRoundedRect(block->rect, kPreRadius, kPreRadius);
    } else if (block->kind == "quote") {
      painter->setPen(Qt::NoPen);
      painter->setBrush(colors_->accentColor());
      painter->drawRoundedRect(
          QRectF(block->rect.x(), block->rect.y(), kQuoteBar, block->rect.height()), kQuoteBar / 2,
          kQuoteBar / 2);
    }
    const QColor textColor = block->kind == "quote" ? colors_->secondaryColor() : colors_->color();
    painter->setPen(textColor);
    painter->setBrush(Qt::NoBrush);

    QList<QTextLayout::FormatRange> overlays;
    if (selEnd_ > selStart_) {
      const qsizetype from = std::max(selStart_, block->start);
      const qsizetype to = std::min(selEnd_, block->end());
      if (from < to) {
        QTextCharFormat f;
        f.setBackground(colors_->selectionColor());
        overlays.append({static_cast<int>(from - block->start), static_cast<int>(to - from), f});
      }
    }
    if (hidden) {
      for (const DisplayPiece& piece : block->display.pieces) {
        if (!piece.spoiler) continue;
        QTextCharFormat f;
        f.setForeground(withAlpha(textColor, reveal_));
        overlays.append(
            {static_cast<int>(piece.start), static_cast<int>(piece.end - piece.start), f});
      }
    }
    block->layout.draw(painter, block->textOrigin, overlays);

    if (!hidden) continue;
    painter->save();
    painter->setOpacity(painter->opacity() * (1 - reveal_));
    for (const DisplayPiece& piece : block->display.pieces) {
      if (!piece.spoiler) continue;
      for (int i = 0; i < block->layout.lineCount(); ++i) {
        const QTextLine line = block->layout.lineAt(i);
        const qsizetype lineStart = line.textStart();
        const qsizetype lineEnd = lineStart + line.textLength();
        const qsizetype from = std::max(piece.start, lineStart);
        const qsizetype to = std::min(piece.end, lineEnd);
        if (from >= to) continue;
        const qreal x1 = line.cursorToX(static_cast<int>(from));
        const qreal x2 = line.cursorToX(static_cast<int>(to));
        const QRectF run(std::min(x1, x2), line.y(), std::abs(x2 - x1),
                         line.ascent() + line.descent());
        FormattedText::drawSpoilerDust(*painter, run.translated(block->textOrigin),
                                       QBrush(textColor), time);
      }
    }
    painter->restore();
  }
}

const FormattedTextItem::LaidOutBlock* FormattedTextItem::blockAt(QPointF p) const {
  const LaidOutBlock* nearest = nullptr;
  for (const auto& block : blocks_) {
    nearest = block.get();
    if (p.y() < block->rect.bottom() + kBlockSpacing / 2) break;
  }
  return nearest;
}

std::optional<qsizetype> FormattedTextItem::offsetAt(QPointF p) const {
  const LaidOutBlock* block = blockAt(p);
  if (!block || block->layout.lineCount() == 0) return std::nullopt;
  const QPointF local = p - block->textOrigin;
  QTextLine hit = block->layout.lineAt(0);
  for (int i = 0; i < block->layout.lineCount(); ++i) {
    const QTextLine line = block->layout.lineAt(i);
    hit = line;
    if (local.y() < line.y() + line.height()) break;
  }
  return block->start + hit.xToCursor(local.x());
}

QString FormattedTextItem::linkAt(qreal x, qreal y) const {
  const LaidOutBlock* block = blockAt({x, y});
  if (!block) return {};
  const QPointF local = QPointF(x, y) - block->textOrigin;
  for (int i = 0; i < block->layout.lineCount(); ++i) {
    const QTextLine line = block->layout.lineAt(i);
    if (local.y() < line.y() || local.y() >= line.y() + line.height()) continue;
    if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth()) return {};
    const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
    return block->display.styled.styleAt(at).link;
  }
  return {};
}

QRectF FormattedTextItem::unitRect(int unit) const {
  for (const auto& block : blocks_) {
    if (unit < block->start || unit >= block->end()) continue;
    const int at = static_cast<int>(unit - block->start);
    const QTextLine line = block->layout.lineForTextPosition(at);
    if (!line.isValid()) return {};
    const qreal x1 = line.cursorToX(at);
    const qreal x2 = line.cursorToX(at + 1);
    return QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height())
        .translated(block->textOrigin);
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
  if (selEnd_ > selStart_) {
    selStart_ = selEnd_ = 0;
    update();
    emit selectionChanged();
  }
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

void FormattedTextItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemActiveFocusHasChanged && !value.boolValue && selEnd_ > selStart_) {
    selStart_ = selEnd_ = 0;
    update();
    emit selectionChanged();
  }
  if (change == ItemVisibleHasChanged || change == ItemSceneChange) updateTicking();
  QQuickPaintedItem::itemChange(change, value);
}

void FormattedTextItem::updateTicking() {
  const bool tick = spoilerHidden() && isVisible() && window() != nullptr;
  if (tick && !tick_.isActive()) tick_.start();
  if (!tick) tick_.stop();
}

}  // namespace kandro::text
