#include "app/media/video/local_preview_feed.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <cmath>

#include "app/media/video/qt_camera_source.h"

namespace kandro::media {
namespace {

// The shortest form of the angle with at least one digit after the point.
QString angleText(double degrees) {
  QString s = QString::number(degrees, 'g', 17);
  QString shortest = QString::number(degrees);
  if (shortest.toDouble() == degrees) s = shortest;
  if (!s.contains('.') && !s.contains('e') && !s.contains("inf") && !s.contains("nan")) {
    s += ".0";
  }
  return s;
}

}  // namespace

LocalPreviewFeed::LocalPreviewFeed(QObject* parent) : QObject(parent) {}

LocalPreviewFeed::~LocalPreviewFeed() {
  if (source_) source_->setPreviewSink(nullptr);
}

void LocalPreviewFeed::setVideoSink(QVideoSink* sink) {
  if (sink_ == sink) return;
  sink_ = sink;
  if (source_) source_->setPreviewSink(sink_);
  emit videoSinkChanged();
}

void LocalPreviewFeed::setSession(CameraSessionHandle* session) {
  if (session_ == session) return;
  session_ = session;
  QtCameraSource* source = session ? session->source() : nullptr;
  if (source_ && source_ != source) source_->setPreviewSink(nullptr);
  source_ = source;
  if (source_) source_->setPreviewSink(sink_);
  emit sessionChanged();
}

void LocalPreviewFeed::setCameraID(const QString& id) {
  if (id.isEmpty() || id == cameraID_) return;
  cameraID_ = id;
  emit cameraIDChanged();
  bool found = false;
  for (const auto& d : QMediaDevices::videoInputs()) found = found || QString(d.id()) == id;
  if (!found) {
    emit log("self-view: camera " + id + " not found, the preview will not rotate");
    return;
  }
  applyPreviewAngle(0.0);
}

void LocalPreviewFeed::applyPreviewAngle(double degrees) {
  if (!sink_) {
    emit log("self-view: no preview connection for angle " + angleText(degrees));
    return;
  }
  const double turns = degrees / 90.0;
  if (!std::isfinite(degrees) || turns != std::floor(turns)) {
    emit log("self-view: angle " + angleText(degrees) + " not supported by the preview connection");
    return;
  }
  const int orientation = ((static_cast<int>(degrees) % 360) + 360) % 360;
  if (orientation == orientation_) return;
  orientation_ = orientation;
  emit orientationChanged();
}

}  // namespace kandro::media
