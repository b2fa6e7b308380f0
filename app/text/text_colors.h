// TextColors: the colours a formatted text is drawn in: the text, quotes'
// text, the accent (links and quote bars), inline code's fill, preformatted
// panels' fill and the selection. The accent and the code fill are written
// into the runs' formats, so a change to them asks for a new layout; the
// others are only read when painting.
//
// Thread safety: lives on the GUI thread with its item.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace kandro::text {

class TextColors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of a formatted text item")
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY paintColorsChanged)
  Q_PROPERTY(
      QColor secondaryColor READ secondaryColor WRITE setSecondaryColor NOTIFY paintColorsChanged)
  Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY formatColorsChanged)
  Q_PROPERTY(QColor codeFill READ codeFill WRITE setCodeFill NOTIFY formatColorsChanged)
  Q_PROPERTY(QColor panelFill READ panelFill WRITE setPanelFill NOTIFY paintColorsChanged)
  Q_PROPERTY(
      QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY paintColorsChanged)

 public:
  using QObject::QObject;

  const QColor& color() const { return color_; }
  void setColor(const QColor& c) { set(color_, c, false); }
  const QColor& secondaryColor() const { return secondaryColor_; }
  void setSecondaryColor(const QColor& c) { set(secondaryColor_, c, false); }
  const QColor& accentColor() const { return accentColor_; }
  void setAccentColor(const QColor& c) { set(accentColor_, c, true); }
  const QColor& codeFill() const { return codeFill_; }
  void setCodeFill(const QColor& c) { set(codeFill_, c, true); }
  const QColor& panelFill() const { return panelFill_; }
  void setPanelFill(const QColor& c) { set(panelFill_, c, false); }
  const QColor& selectionColor() const { return selectionColor_; }
  void setSelectionColor(const QColor& c) { set(selectionColor_, c, false); }

 signals:
  // A colour only read when painting changed.
  void paintColorsChanged();
  // A colour written into the runs' formats changed.
  void formatColorsChanged();

 private:
  void set(QColor& member, const QColor& c, bool inFormats);

  QColor color_ = Qt::black;
  QColor secondaryColor_ = Qt::darkGray;
  QColor accentColor_ = QColor(0x00, 0x7A, 0xFF);
  QColor codeFill_ = QColor(0xD1, 0xD1, 0xD6);
  QColor panelFill_ = QColor(0xF2, 0xF2, 0xF7);
  QColor selectionColor_ = QColor(0x00, 0x7A, 0xFF, 0x55);
};

}  // namespace kandro::text
