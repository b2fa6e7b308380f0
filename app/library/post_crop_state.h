// The state behind `PostPhotoCropView`: the picture, the chosen shape, the
// crop frame in the picture area, the picture's placement under it, the
// user's scroll and zoom, and the part of the picture under the frame.
//
// The picture is placed again (zoom 1, centred under the frame, `touched`
// false) whenever the frame or the area's size changes; the same frame and
// size keep the user's scroll and zoom. "Done" (`finish`) hands nothing for
// the untouched "Original" shape, else a newly written JPEG of the crop; a
// crop that cannot be written sends nothing and leaves the screen as it was.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

#include "app/library/post_crop.h"

namespace kandro::library {

class PostPhotoCropState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
  Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY changed)
  Q_PROPERTY(double areaHeight READ areaHeight WRITE setAreaHeight NOTIFY changed)
  // An index of `shapeLabels`.
  Q_PROPERTY(int shape READ shape WRITE setShape NOTIFY changed)
  Q_PROPERTY(QStringList shapeLabels READ shapeLabels CONSTANT)
  Q_PROPERTY(QRectF frame READ frame NOTIFY changed)
  Q_PROPERTY(double magnification READ magnification NOTIFY changed)
  // The zoomed picture's size and the scroll room around it, in view points.
  Q_PROPERTY(double contentWidth READ contentWidth NOTIFY changed)
  Q_PROPERTY(double contentHeight READ contentHeight NOTIFY changed)
  Q_PROPERTY(double insetLeft READ insetLeft NOTIFY changed)
  Q_PROPERTY(double insetTop READ insetTop NOTIFY changed)
  Q_PROPERTY(double insetRight READ insetRight NOTIFY changed)
  Q_PROPERTY(double insetBottom READ insetBottom NOTIFY changed)
  // The scroll in view points, as a flickable's content position; the view
  // takes it on every `changed` outside the user's own drag.
  Q_PROPERTY(double contentX READ contentX NOTIFY changed)
  Q_PROPERTY(double contentY READ contentY NOTIFY changed)
  Q_PROPERTY(QRectF crop READ crop NOTIFY changed)
  Q_PROPERTY(bool touched READ touched NOTIFY changed)

 public:
  explicit PostPhotoCropState(QObject* parent = nullptr);

  QImage image() const { return image_; }
  void setImage(const QImage& image);
  double areaWidth() const { return bounds_.width(); }
  double areaHeight() const { return bounds_.height(); }
  void setAreaWidth(double w);
  void setAreaHeight(double h);
  int shape() const { return shape_; }
  void setShape(int shape);
  QStringList shapeLabels() const;

  QRectF frame() const;
  double magnification() const { return magnification_; }
  double contentWidth() const;
  double contentHeight() const;
  double insetLeft() const { return placement_.insets.left(); }
  double insetTop() const { return placement_.insets.top(); }
  double insetRight() const { return placement_.insets.right(); }
  double insetBottom() const { return placement_.insets.bottom(); }
  double contentX() const { return origin_.x() * magnification_; }
  double contentY() const { return origin_.y() * magnification_; }
  QRectF crop() const { return crop_; }
  bool touched() const { return touched_; }

  // The user scrolled the view to this content position (view points).
  Q_INVOKABLE void scrolled(double contentX, double contentY);
  // The user zoomed by `factor` around the view point (x, y); the zoom is
  // held between 1 and 5.
  Q_INVOKABLE void zoomBy(double factor, double x, double y);
  // "Done": emits `done` with "" for the untouched "Original" shape or with
  // the path of the written crop; false when nothing was emitted.
  Q_INVOKABLE bool finish();

 signals:
  void imageChanged();
  void changed();
  void done(const QString& path);

 private:
  QSizeF picture() const { return QSizeF(image_.size()); }
  void refit();
  void publishCrop();

  QImage image_;
  QSizeF bounds_;
  int shape_ = 0;
  // At the last placement.
  QRectF placedFrame_;
  QSizeF placedBounds_;
  PostCropPlacement placement_;
  QPointF origin_;  // placed units, as the clip bounds' origin
  double magnification_ = kPostCropMinZoom;
  QRectF crop_;
  bool touched_ = false;
};

}  // namespace kandro::library
