// The state behind `AvatarCropView`: the picture, the committed zoom and pan,
// the gesture in progress, and what the screen shows from them (zoom and pan
// already held to their limits). "Choose" cuts the square under the circle
// and hands the encoded avatar to `chosen`; nothing is sent when encoding
// fails, and the state stays as it was.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QUrl>

#include "app/library/avatar_crop.h"

namespace kandro::library {

class AvatarCropState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double areaWidth MEMBER areaWidth_ WRITE setAreaWidth NOTIFY changed)
  Q_PROPERTY(double areaHeight MEMBER areaHeight_ WRITE setAreaHeight NOTIFY changed)
  Q_PROPERTY(double zoom READ zoom NOTIFY changed)
  Q_PROPERTY(QPointF offset READ offset NOTIFY changed)
  Q_PROPERTY(double diameter READ diameter NOTIFY changed)
  Q_PROPERTY(double minimumZoom READ minimumZoom NOTIFY changed)
  Q_PROPERTY(double shownZoom READ shownZoom NOTIFY changed)
  Q_PROPERTY(double displayScale READ displayScale NOTIFY changed)
  Q_PROPERTY(QPointF shownOffset READ shownOffset NOTIFY changed)
  Q_PROPERTY(double pictureWidth READ pictureWidth NOTIFY changed)
  Q_PROPERTY(double pictureHeight READ pictureHeight NOTIFY changed)
  Q_PROPERTY(bool whiteBacking READ whiteBacking NOTIFY changed)
  // False for a picture without area or an area too small for a circle.
  Q_PROPERTY(bool usable READ usable NOTIFY changed)

 public:
  explicit AvatarCropState(QObject* parent = nullptr);

  QUrl source() const { return source_; }
  void setSource(const QUrl& source);
  // The picture itself (tests and hosts holding a decoded picture).
  void setImage(const QImage& image);
  void setAreaWidth(double w);
  void setAreaHeight(double h);

  double zoom() const { return zoom_; }
  QPointF offset() const { return offset_; }
  double diameter() const { return geometry().d; }
  double minimumZoom() const { return geometry().minZoom; }
  double shownZoom() const;
  double displayScale() const;
  QPointF shownOffset() const;
  double pictureWidth() const { return image_.width(); }
  double pictureHeight() const { return image_.height(); }
  bool whiteBacking() const;
  bool usable() const { return geometry().valid(); }

  Q_INVOKABLE void dragChanged(double dx, double dy);
  Q_INVOKABLE void dragEnded(double dx, double dy);
  Q_INVOKABLE void pinchChanged(double magnification);
  Q_INVOKABLE void pinchEnded(double magnification);
  // Encodes the square under the circle; emits `chosen` when there are bytes.
  Q_INVOKABLE bool choose();

 signals:
  void sourceChanged();
  void changed();
  void chosen(const QByteArray& avatar);

 private:
  CropGeometry geometry() const;

  QUrl source_;
  QImage image_;
  double areaWidth_ = 0;
  double areaHeight_ = 0;
  double zoom_ = 1;
  QPointF offset_;
  double gestureZoom_ = 1;
  QPointF gestureOffset_;
};

}  // namespace kandro::library
