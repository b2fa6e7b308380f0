#include "app/library/avatar_crop_state.h"

#include <QImageReader>

namespace kandro::library {

AvatarCropState::AvatarCropState(QObject* parent) : QObject(parent) {}

void AvatarCropState::setSource(const QUrl& source) {
  if (source == source_) return;
  source_ = source;
  QImageReader reader(source.isLocalFile() ? source.toLocalFile() : source.toString());
  reader.setAutoTransform(true);
  setImage(reader.read());
  emit sourceChanged();
}

void AvatarCropState::setImage(const QImage& image) {
  image_ = image;
  emit changed();
}

void AvatarCropState::setAreaWidth(double w) {
  if (w == areaWidth_) return;
  areaWidth_ = w;
  emit changed();
}

void AvatarCropState::setAreaHeight(double h) {
  if (h == areaHeight_) return;
  areaHeight_ = h;
  emit changed();
}

CropGeometry AvatarCropState::geometry() const {
  return CropGeometry::of(QSizeF(image_.size()), QSizeF(areaWidth_, areaHeight_));
}

double AvatarCropState::shownZoom() const { return geometry().shownZoom(zoom_, gestureZoom_); }

double AvatarCropState::displayScale() const { return geometry().scale(shownZoom()); }

QPointF AvatarCropState::shownOffset() const {
  return geometry().clamped(offset_ + gestureOffset_, shownZoom());
}

bool AvatarCropState::whiteBacking() const { return library::whiteBacking(image_, shownZoom()); }

void AvatarCropState::dragChanged(double dx, double dy) {
  gestureOffset_ = {dx, dy};
  emit changed();
}

void AvatarCropState::dragEnded(double dx, double dy) {
  const CropGeometry g = geometry();
  offset_ = g.clamped(offset_ + QPointF(dx, dy), g.shownZoom(zoom_));
  gestureOffset_ = {};
  emit changed();
}

void AvatarCropState::pinchChanged(double magnification) {
  gestureZoom_ = magnification;
  emit changed();
}

void AvatarCropState::pinchEnded(double magnification) {
  const CropGeometry g = geometry();
  zoom_ = g.shownZoom(zoom_, magnification);
  offset_ = g.clamped(offset_, zoom_);
  gestureZoom_ = 1;
  emit changed();
}

bool AvatarCropState::choose() {
  const CropGeometry g = geometry();
  if (!g.valid()) return false;
  const double z = shownZoom();
  auto bytes = avatarData(image_, g.cropRect(z, shownOffset()));
  if (!bytes) return false;
  emit chosen(*bytes);
  return true;
}

}  // namespace kandro::library
