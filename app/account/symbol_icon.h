// SymbolIcon: one of the app's icons (the SVG files shipped in its
// resources, named like "key.fill" or "eye.slash"), drawn in one colour at the
// item's size. An unknown name draws nothing.
//
// Thread safety: a Qt Quick item; lives on the GUI thread, painted on the
// render thread by QQuickPaintedItem's rules.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace kandro::account {

class SymbolIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // Whether a file exists for `name`.
  Q_PROPERTY(bool known READ known NOTIFY nameChanged)

 public:
  explicit SymbolIcon(QQuickItem* parent = nullptr);

  const QString& name() const { return name_; }
  void setName(const QString& name);
  const QColor& color() const { return color_; }
  void setColor(const QColor& color);
  bool known() const;

  // The resource path of a symbol's file.
  static QString pathFor(const QString& name);
  // The symbol at `size` device pixels in `color`; a null image when there
  // is no such symbol.
  static QImage render(const QString& name, const QSize& size, const QColor& color);

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();
  void colorChanged();

 private:
  QString name_;
  QColor color_ = QColor(0x3c, 0x3c, 0x43);
  // The last drawing, kept while name, colour and size stay the same.
  QImage cached_;
  QString cachedName_;
  QColor cachedColor_;
};

}  // namespace kandro::account
