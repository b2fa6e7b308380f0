#include "app/library/post_crop_state.h"

#include <QCoreApplication>

namespace kandro::library {

PostPhotoCropState::PostPhotoCropState(QObject* parent) : QObject(parent) {}

void PostPhotoCropState::setImage(const QImage& image) {
  image_ = image;
  // A new picture places itself even under the same frame.
  placedFrame_ = {};
  emit imageChanged();
  refit();
  emit changed();
}

void PostPhotoCropState::setAreaWidth(double w) {
  if (w == bounds_.width()) return;
  bounds_.setWidth(w);
  refit();
  emit changed();
}

void PostPhotoCropState::setAreaHeight(double h) {
  if (h == bounds_.height()) return;
  bounds_.setHeight(h);
  refit();
  emit changed();
}

void PostPhotoCropState::setShape(int shape) {
  if (shape == shape_ || shape < 0 || shape >= static_cast<int>(kPostCropShapes.size())) return;
  shape_ = shape;
  refit();
  emit changed();
}

QStringList PostPhotoCropState::shapeLabels() const {
  QStringList labels;
  labels.push_back(QCoreApplication::translate("PostPhotoCropView", kPostCropShapes[0].label));
  for (std::size_t i = 1; i < kPostCropShapes.size(); ++i)
    labels.push_back(QString::fromLatin1(kPostCropShapes[i].label));
  return labels;
}

QRectF PostPhotoCropState::frame() const {
  return postCropFrame(bounds_, postCropRatio(shape_, picture()));
}

double PostPhotoCropState::contentWidth() const {
  return picture().width() * placement_.cover * magnification_;
}

double PostPhotoCropState::contentHeight() const {
  return picture().height() * placement_.cover * magnification_;
}

void PostPhotoCropState::refit() {
  const QRectF f = frame();
  if (!(bounds_.width() > 0) || !(f.width() > 0) || image_.isNull()) return;
  if (f == placedFrame_ && bounds_ == placedBounds_) return;
  placedFrame_ = f;
  placedBounds_ = bounds_;
  placement_ = postCropPlacement(picture(), f, bounds_);
  magnification_ = kPostCropMinZoom;
  origin_ = placement_.origin;
  touched_ = false;
  publishCrop();
}

void PostPhotoCropState::publishCrop() {
  crop_ = postCropRect(placedFrame_, placement_.cover, magnification_, origin_);
}

void PostPhotoCropState::scrolled(double contentX, double contentY) {
  if (placedFrame_.isEmpty()) return;
  const QPointF origin = postCropHeldOrigin(placement_, picture(), placedFrame_, magnification_,
                                            QPointF(contentX, contentY) / magnification_);
  if (origin == origin_) return;
  origin_ = origin;
  touched_ = true;
  publishCrop();
  emit changed();
}

void PostPhotoCropState::zoomBy(double factor, double x, double y) {
  if (placedFrame_.isEmpty() || !(factor > 0)) return;
  const double to = postCropZoom(magnification_ * factor);
  if (to == magnification_) return;
  origin_ = postCropZoomedOrigin(placement_, picture(), placedFrame_, magnification_, to, origin_,
                                 QPointF(x, y));
  magnification_ = to;
  touched_ = true;
  publishCrop();
  emit changed();
}

bool PostPhotoCropState::finish() {
  if (shape_ == 0 && !touched_) {
    emit done(QString());
    return true;
  }
  if (!(crop_.width() > 0)) return false;
  const auto path = writeCrop(image_, crop_);
  if (!path) return false;
  emit done(*path);
  return true;
}

}  // namespace kandro::library
