// `TintedPicture`: a single-colour picture of the module's resources (the
// chess pieces, the mark) drawn in one colour, fitted into the item with its
// aspect ratio kept and centred; optionally with a thin halo in a second
// colour behind it, so that a white piece stands out on a light square.
//
// Thread safety: a Qt Quick item: main thread, painted on the render thread
// by QQuickPaintedItem's rules.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace kandro::encryption {

class TintedPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // A resource path (":/…" or "qrc:/…") or a file.
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  // The halo's colour; fully transparent (the default) draws none.
  Q_PROPERTY(QColor haloColor READ haloColor WRITE setHaloColor NOTIFY haloColorChanged)
  Q_PROPERTY(qreal haloRadius READ haloRadius WRITE setHaloRadius NOTIFY haloColorChanged)

 public:
  explicit TintedPicture(QQuickItem* parent = nullptr);

  QString source() const { return source_; }
  void setSource(const QString& source);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QColor haloColor() const { return haloColor_; }
  void setHaloColor(const QColor& color);
  qreal haloRadius() const { return haloRadius_; }
  void setHaloRadius(qreal radius);

  void paint(QPainter* painter) override;

  // The picture at `source` drawn `size` pixels large (aspect kept) in
  // `colour` wherever it is not transparent; a null image when it cannot be
  // read.
  static QImage tinted(const QString& source, const QSize& size, const QColor& colour);

 signals:
  void sourceChanged();
  void colorChanged();
  void haloColorChanged();

 private:
  QString source_;
  QColor color_ = Qt::black;
  QColor haloColor_ = Qt::transparent;
  qreal haloRadius_ = 0.8;
};

}  // namespace kandro::encryption
