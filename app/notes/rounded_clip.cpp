#include "app/notes/rounded_clip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

namespace kandro::notes {

namespace {

// Brings a live source's picture up to date before each frame is drawn.
class ClipNode final : public QSGGeometryNode {
 public:
  ClipNode() { setFlag(QSGNode::UsePreprocess); }
  void preprocess() override {
    auto* material = static_cast<QSGTextureMaterial*>(this->material());
    if (auto* live = qobject_cast<QSGDynamicTexture*>(material ? material->texture() : nullptr)) {
      live->updateTexture();
    }
  }
};

}  // namespace

RoundedClip::RoundedClip(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
}

void RoundedClip::setSource(QQuickItem* item) {
  if (item == source_) return;
  source_ = item;
  emit sourceChanged();
  update();
}

void RoundedClip::setRadius(double r) {
  if (r == radius_) return;
  radius_ = r;
  emit radiusChanged();
  update();
}

QSGNode* RoundedClip::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QSGTextureProvider* provider =
      source_ && source_->isTextureProvider() ? source_->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  const double w = width(), h = height();
  if (!texture || w <= 0 || h <= 0) {
    delete old;
    return nullptr;
  }
  auto* node = static_cast<ClipNode*>(old);
  if (!node) {
    node = new ClipNode;
    // A fan from the centre over the outline: four corners and a closing point.
    auto* geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4 * (kArcSteps + 1) + 2);
    geometry->setDrawingMode(QSGGeometry::DrawTriangleFan);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGTextureMaterial;
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    // Each new picture of the source repaints the clip.
    connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update,
            Qt::QueuedConnection);
  }
  auto* material = static_cast<QSGTextureMaterial*>(node->material());
  material->setTexture(texture);
  material->setFiltering(QSGTexture::Linear);

  QSGGeometry::TexturedPoint2D* v = node->geometry()->vertexDataAsTexturedPoint2D();
  const double r = std::clamp(radius_, 0.0, std::min(w, h) / 2);
  const QRectF sub = texture->normalizedTextureSubRect();
  auto put = [&](int i, double x, double y) {
    v[i].set(static_cast<float>(x), static_cast<float>(y),
             static_cast<float>(sub.x() + sub.width() * x / w),
             static_cast<float>(sub.y() + sub.height() * y / h));
  };
  put(0, w / 2, h / 2);
  // Corner centres clockwise from the top right, each arc a quarter turn.
  const double cx[4] = {w - r, w - r, r, r};
  const double cy[4] = {r, h - r, h - r, r};
  int i = 1;
  for (int c = 0; c < 4; ++c) {
    const double start = -std::numbers::pi / 2 + c * std::numbers::pi / 2;
    for (int s = 0; s <= kArcSteps; ++s) {
      const double a = start + (std::numbers::pi / 2) * s / kArcSteps;
      put(i++, cx[c] + r * std::cos(a), cy[c] + r * std::sin(a));
    }
  }
  v[i] = v[1];
  node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
  return node;
}

}  // namespace kandro::notes
