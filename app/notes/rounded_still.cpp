#include "app/notes/rounded_still.h"

#include <QByteArray>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <algorithm>

namespace kandro::notes {

namespace {

// Image's status values.
constexpr int kNull = 0;
constexpr int kReady = 1;
constexpr int kError = 3;

QImage load(const QString& source) {
  if (source.startsWith(QStringLiteral("data:"))) {
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (comma < 0 || !source.left(comma).endsWith(QStringLiteral(";base64"))) return {};
    return QImage::fromData(QByteArray::fromBase64(source.mid(comma + 1).toLatin1()));
  }
  const QString path = source.startsWith(QStringLiteral("file://")) ? source.mid(7) : source;
  return QImage(path);
}

}  // namespace

RoundedStill::RoundedStill(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
}

void RoundedStill::setSource(const QString& source) {
  if (source == source_) return;
  source_ = source;
  picture_ = source.isEmpty() ? QImage() : load(source);
  shown_ = QImage();
  const int status = source.isEmpty() ? kNull : picture_.isNull() ? kError : kReady;
  emit sourceChanged();
  if (status != status_) {
    status_ = status;
    emit statusChanged();
  }
  update();
}

void RoundedStill::setRadius(double r) {
  if (r == radius_) return;
  radius_ = r;
  shown_ = QImage();
  emit radiusChanged();
  update();
}

void RoundedStill::setBlur(double b) {
  if (b == blur_) return;
  blur_ = b;
  shown_ = QImage();
  emit blurChanged();
  update();
}

void RoundedStill::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) {
    shown_ = QImage();
    update();
  }
}

QSGNode* RoundedStill::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (picture_.isNull() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  const bool redraw = shown_.isNull();
  if (redraw) {
    const qreal ratio = window()->effectiveDevicePixelRatio();
    shown_ = QImage((size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    shown_.setDevicePixelRatio(ratio);
    shown_.fill(Qt::transparent);
    // Cropped to the item's proportions, around the middle.
    const QSizeF cover = picture_.size().scaled(size().toSize(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2,
                        cover.width(), cover.height());
    QImage full(shown_.size(), QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(ratio);
    full.fill(Qt::transparent);
    {
      QPainter painter(&full);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      const double factor = std::max(1.0, blur_ / 2);
      if (factor > 1) {
        // As SoftBlur: a copy `factor` times smaller, stretched back smoothly.
        const QSize small = (target.size() * ratio / factor).toSize().expandedTo(QSize(1, 1));
        painter.drawImage(target,
                          picture_.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      } else {
        painter.drawImage(target, picture_);
      }
    }
    // Filled with the picture as its brush: the painter smooths the edge of
    // a filled shape, not that of a clip.
    QPainter painter(&shown_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(full));
    painter.drawRoundedRect(boundingRect(), radius_, radius_);
  }
  if (node == nullptr) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
  }
  if (redraw || node->texture() == nullptr) {
    node->setTexture(window()->createTextureFromImage(shown_));
  }
  node->setRect(boundingRect());
  node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(shown_.size())));
  return node;
}

}  // namespace kandro::notes
