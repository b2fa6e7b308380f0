// RoundedStill: a still picture (a data: URL or a local file) filling the
// item, cropped to its proportions, corners cut to `radius`, sharp or
// blurred — the poster of a video note. Drawn by the item itself, so that it is round under every
// renderer (Qt Quick's software renderer cannot cut other items round).
// `status` reads as Image's (Null, Ready, Loading, Error).
//
// Thread safety: a Qt Quick item of the main thread; the paint node is made
// on the render thread while the main thread waits.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickItem>

namespace kandro::notes {

class RoundedStill : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // About a blur radius in points (SoftBlur's): the picture is drawn from a
  // copy that much smaller, smoothly stretched; 0 draws it sharp.
  Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
  Q_PROPERTY(int status READ status NOTIFY statusChanged)

 public:
  explicit RoundedStill(QQuickItem* parent = nullptr);

  QString source() const { return source_; }
  void setSource(const QString& source);
  double radius() const { return radius_; }
  void setRadius(double r);
  int status() const { return status_; }
  double blur() const { return blur_; }
  void setBlur(double b);

 signals:
  void sourceChanged();
  void radiusChanged();
  void statusChanged();
  void blurChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QString source_;
  double radius_ = 0;
  double blur_ = 0;
  int status_ = 0;
  QImage picture_;
  QImage shown_;  // `picture_` as drawn at the item's size
};

}  // namespace kandro::notes
