#include "app/media/video/video_picture.h"

#include <libyuv/convert_argb.h>

#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QTransform>
#include <cmath>

#include "app/media/video/video_frame_convert.h"

namespace kandro::media {

namespace {

// The VideoOutput of the GPU path, made in the item's own QML context.
constexpr char kOutputSource[] = "import QtMultimedia\nVideoOutput {}\n";

QImage argbOfI420(const I420Frame& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // libyuv's ARGB is the little-endian word Qt calls RGB32.
  libyuv::I420ToARGB(picture.y(), picture.strideY(), picture.u(), picture.strideUV(), picture.v(),
                     picture.strideUV(), image.bits(), static_cast<int>(image.bytesPerLine()),
                     picture.width, picture.height);
  return image;
}

}  // namespace

VideoPicture::VideoPicture(QQuickItem* parent) : QQuickItem(parent), sink_(new QVideoSink(this)) {
  connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoPicture::showFrame);
}

VideoPicture::~VideoPicture() = default;

void VideoPicture::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange && value.window != nullptr && !chosen_) {
    chooseRenderer(value.window);
  }
}

void VideoPicture::chooseRenderer(QQuickWindow* window) {
  chosen_ = true;
  QQmlEngine* engine = qmlEngine(this);
  if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software &&
      engine != nullptr) {
    QQmlComponent component(engine);
    component.setData(kOutputSource, QUrl());
    QObject* made = component.create(qmlContext(this));
    output_ = qobject_cast<QQuickItem*>(made);
    if (output_ == nullptr) delete made;
  }
  if (output_ != nullptr) {
    output_->setParent(this);
    output_->setParentItem(this);
    output_->setSize(size());
    output_->setProperty("fillMode", static_cast<int>(fillMode_));
    output_->setProperty("orientation", orientation_);
    connect(output_, SIGNAL(sourceRectChanged()), this, SIGNAL(sourceRectChanged()));
    connect(output_, SIGNAL(contentRectChanged()), this, SIGNAL(contentRectChanged()));
    if (frame_.isValid()) showFrame(frame_);
  } else {
    drawsItself_ = true;
    setFlag(ItemHasContents);
    emit drawsItselfChanged();
    update();
  }
}

void VideoPicture::setFillMode(FillMode mode) {
  if (mode == fillMode_) return;
  fillMode_ = mode;
  if (output_ != nullptr) output_->setProperty("fillMode", static_cast<int>(mode));
  emit fillModeChanged();
  emit contentRectChanged();
  update();
}

void VideoPicture::setOrientation(int degrees) {
  if (degrees == orientation_) return;
  orientation_ = degrees;
  if (output_ != nullptr) output_->setProperty("orientation", degrees);
  pictureChanged_ = true;
  emit orientationChanged();
  emit contentRectChanged();
  update();
}

void VideoPicture::setRadius(double r) {
  if (r == radius_) return;
  radius_ = r;
  shown_ = QImage();
  emit radiusChanged();
  update();
}

QVideoSink* VideoPicture::videoSink() const { return sink_; }

QRectF VideoPicture::sourceRect() const {
  if (output_ != nullptr) return output_->property("sourceRect").toRectF();
  return QRectF(QPointF(0, 0), QSizeF(frameSize_));
}

QRectF VideoPicture::contentRect() const {
  if (output_ != nullptr) return output_->property("contentRect").toRectF();
  if (frameSize_.isEmpty() || !drawsItself_) return {};
  QSizeF turned(frameSize_);
  if (orientation_ % 180 != 0) turned.transpose();
  QRectF target, source;
  place(turned, boundingRect(), fillMode_, &target, &source);
  return target;
}

void VideoPicture::place(QSizeF frame, QRectF bounds, FillMode mode, QRectF* target,
                         QRectF* source) {
  *source = QRectF(QPointF(0, 0), frame);
  *target = bounds;
  if (mode == Stretch || frame.isEmpty() || bounds.isEmpty()) return;
  const QSizeF scaled =
      frame.scaled(bounds.size(), mode == PreserveAspectFit ? Qt::KeepAspectRatio
                                                            : Qt::KeepAspectRatioByExpanding);
  if (mode == PreserveAspectFit) {
    *target = QRectF(bounds.x() + (bounds.width() - scaled.width()) / 2,
                     bounds.y() + (bounds.height() - scaled.height()) / 2, scaled.width(),
                     scaled.height());
    return;
  }
  // Cropped: the middle of the picture, of the item's proportions.
  const double k = frame.width() / scaled.width();
  const QSizeF shown(bounds.width() * k, bounds.height() * k);
  *source = QRectF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2,
                   shown.width(), shown.height());
}

void VideoPicture::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (output_ != nullptr) output_->setSize(now.size());
  if (now.size() != before.size()) {
    shown_ = QImage();
    emit contentRectChanged();
  }
}

void VideoPicture::showFrame(const QVideoFrame& frame) {
  if (output_ != nullptr) {
    frame_ = QVideoFrame();
    if (auto* sink = output_->property("videoSink").value<QVideoSink*>())
      sink->setVideoFrame(frame);
    return;
  }
  const QSize size = frame.isValid() ? frame.size() : QSize();
  frame_ = frame;
  pictureChanged_ = true;
  if (size != frameSize_) {
    frameSize_ = size;
    emit sourceRectChanged();
    emit contentRectChanged();
  }
  if (drawsItself_) update();
}

QImage VideoPicture::pictureOf(const QVideoFrame& frame) const {
  QImage image;
  if (frame.pixelFormat() == QVideoFrameFormat::Format_Jpeg) {
    QVideoFrame mapped = frame;
    if (mapped.map(QVideoFrame::ReadOnly)) {
      image = QImage::fromData(mapped.bits(0), mapped.mappedBytes(0))
                  .convertToFormat(QImage::Format_RGB32);
      mapped.unmap();
    }
  } else if (const auto picture = i420FromVideoFrame(frame)) {
    image = argbOfI420(*picture);
  }
  if (!image.isNull() && orientation_ % 360 != 0) {
    image = image.transformed(QTransform().rotate(orientation_));
  }
  return image;
}

QSGNode* VideoPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (pictureChanged_) {
    pictureChanged_ = false;
    // The frame stays: a turn makes the picture again from it.
    picture_ = frame_.isValid() ? pictureOf(frame_) : QImage();
    shown_ = QImage();
  }
  if (picture_.isNull() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
  }
  QRectF target, source;
  place(QSizeF(picture_.size()), boundingRect(), fillMode_, &target, &source);
  if (radius_ > 0) {
    // The picture as the item shows it, corners cut round (antialiased).
    if (shown_.isNull()) {
      const qreal ratio = window()->effectiveDevicePixelRatio();
      shown_ =
          QImage((boundingRect().size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
      shown_.setDevicePixelRatio(ratio);
      shown_.fill(Qt::transparent);
      QImage full(shown_.size(), QImage::Format_ARGB32_Premultiplied);
      full.setDevicePixelRatio(ratio);
      full.fill(Qt::transparent);
      {
        QPainter painter(&full);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_, source);
      }
      // Filled with the picture as its brush: the painter smooths the edge
      // of a filled shape, not that of a clip.
      QPainter painter(&shown_);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QBrush(full));
      painter.drawRoundedRect(boundingRect(), radius_, radius_);
    }
    node->setTexture(window()->createTextureFromImage(shown_));
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(shown_.size())));
  } else {
    node->setTexture(window()->createTextureFromImage(picture_));
    node->setRect(target);
    node->setSourceRect(source);
  }
  return node;
}

}  // namespace kandro::media
