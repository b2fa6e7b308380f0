// FormattedTextItem: a message text with its formatting entities on screen.
// Block entities stack the text's paragraphs 6 points apart (headings, quotes
// with a bar, preformatted panels across the full width, plain paragraphs);
// inline styles, code and links come from the styled runs. While a spoiler is
// hidden its glyphs are drawn at `reveal` and a field of moving dots at
// 1 - `reveal` covers it, redrawn at most 30 times a second; a tap asks for
// the reveal (`revealRequested`), which the screen animates. Text can be
// selected with the mouse and copied with the copy shortcut.
//
// A click on a link emits `linkActivated` with the run's link: the internal
// form for links the entities define (to be confirmed first), the address for
// ones found in the plain text.
//
// The colours it is drawn in are a part of their own (`colors`).
//
// A long text (over kLongTextUnits) costs about what a short one does: its
// blocks, display texts and the heights of its pieces are made on a worker
// thread (until then the item takes an estimated height and shows nothing),
// and only the pieces within a window's height of the screen are laid out
// and drawn, each by a child of its own, made and let go as the item moves.
//
// Thread safety: a Qt Quick item; lives on the GUI thread, painted on the
// render thread by QQuickPaintedItem's rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include "app/text/formatted_text.h"
#include "app/text/formatted_text_pieces.h"
#include "app/text/text_colors.h"

class QTextLayout;

namespace kandro::text {

class FormattedTextItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY contentChanged)
  // The text's formatting: a list of {type, offset, length, url?} in list
  // order (what a message row's `entities` holds).
  Q_PROPERTY(QVariantList entities READ entities WRITE setEntities NOTIFY contentChanged)
  Q_PROPERTY(qreal maximumWidth READ maximumWidth WRITE setMaximumWidth NOTIFY styleChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY styleChanged)
  Q_PROPERTY(kandro::text::TextColors* colors READ colors CONSTANT)
  // 0 while spoilers are hidden, 1 once revealed.
  Q_PROPERTY(qreal reveal READ reveal WRITE setReveal NOTIFY revealChanged)
  // Some entity is a spoiler and the reveal has not reached 1.
  Q_PROPERTY(bool spoilerHidden READ spoilerHidden NOTIFY revealChanged)
  Q_PROPERTY(int blockCount READ blockCount NOTIFY contentChanged)
  Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
  Q_PROPERTY(int lineCount READ lineCount NOTIFY contentChanged)

 public:
  explicit FormattedTextItem(QQuickItem* parent = nullptr);
  ~FormattedTextItem() override;

  const QString& text() const { return text_; }
  void setText(const QString& text);
  QVariantList entities() const;
  void setEntities(const QVariantList& entities);
  void setEntities(std::vector<TextEntity> entities);
  qreal maximumWidth() const { return maximumWidth_; }
  void setMaximumWidth(qreal width);
  const QFont& font() const { return font_; }
  void setFont(const QFont& font);
  TextColors* colors() const { return colors_.get(); }
  qreal reveal() const { return reveal_; }
  void setReveal(qreal reveal);
  bool spoilerHidden() const;
  int blockCount() const { return static_cast<int>(blocks_.size()); }
  QString selectedText() const;
  int lineCount() const;
  Q_INVOKABLE void selectAll();
  // Drops the selection, if any.
  Q_INVOKABLE void deselect();

  // The block's kind ("" for a plain paragraph) and its place in the item.
  Q_INVOKABLE QString blockKind(int index) const;
  Q_INVOKABLE QRectF blockRect(int index) const;
  // The link under a point of the item; "" when there is none.
  Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
  // Where one UTF-16 unit of the text is drawn (for tests and the screen).
  Q_INVOKABLE QRectF unitRect(int unit) const;

  // An internal link read for the confirmation sheet: "valid", "address",
  // "shown", "clean" (shown and opened), "claimedHost" ("" for no warning),
  // "openable" (the clean address is a web address) and "id".
  Q_INVOKABLE static QVariantMap readLink(const QString& url);
  Q_INVOKABLE static bool isInternalLink(const QString& url);
  Q_INVOKABLE static bool isWebLink(const QString& url);
  // The text as it reads while its spoilers are hidden (see
  // FormattedText::maskingSpoilers), for screen readers.
  Q_INVOKABLE static QString maskingSpoilers(const QString& text, const QVariantList& entities);

  void paint(QPainter* painter) override;

  // Long texts: how many pieces are laid out and drawn now, and whether the
  // worker's heights are in.
  Q_INVOKABLE int piecesShown() const;
  Q_INVOKABLE bool piecesMeasured() const;

 signals:
  void contentChanged();
  void styleChanged();
  void revealChanged();
  void selectionChanged();
  void linkActivated(const QString& url);
  void revealRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  struct LaidOutBlock;
  struct LongState;
  class PieceTile;

  void relayout();
  // Long texts.
  void startLongLayout();
  void applyLongLayout(std::uint64_t generation, std::shared_ptr<const LongText> laidOut);
  void placePieces();
  void updatePieces();
  void dropPieces();
  void watchFrames();
  const PieceTile* tileAt(QPointF p) const;
  void paintPiece(QPainter* painter, const PieceTile& tile) const;
  // Draws `layout`, which shows units [from, from + its length) of
  // `display`, whose first unit is unit `start` of the whole text.
  void paintRuns(QPainter* painter, const QTextLayout& layout, QPointF origin,
                 const DisplayText& display, qsizetype from, qsizetype start,
                 const QColor& textColor, bool hidden, double time) const;
  void updateTicking();
  // The text offset under a point, and the block holding it.
  std::optional<qsizetype> offsetAt(QPointF p) const;
  const LaidOutBlock* blockAt(QPointF p) const;

  QString text_;
  std::vector<TextEntity> entities_;
  bool hasSpoiler_ = false;
  qreal maximumWidth_ = 400;
  QFont font_;
  std::unique_ptr<TextColors> colors_;
  qreal reveal_ = 0;
  std::vector<std::unique_ptr<LaidOutBlock>> blocks_;
  QTimer tick_;
  QPointF pressAt_;
  qsizetype anchor_ = -1;
  qsizetype selStart_ = 0;
  qsizetype selEnd_ = 0;
  bool dragged_ = false;
  std::unique_ptr<LongState> long_;
  std::uint64_t generation_ = 0;
};

}  // namespace kandro::text
