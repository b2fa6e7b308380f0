#include "app/notes/rounded_clip.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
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

void RoundedClip::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange || value.window == nullptr) return;
  const bool cuts =
      value.window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
  if (cuts != cuts_) {
    cuts_ = cuts;
    emit cutsChanged();
  }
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
    // Triangles from the centre to each step of the outline.
    auto* geometry =
        new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 3 * kOutlinePoints);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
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
  // The outline's corner centres clockwise from the top right, each arc a
  // quarter turn.
  const double cx[4] = {w - r, w - r, r, r};
  const double cy[4] = {r, h - r, h - r, r};
  QPointF outline[kOutlinePoints];
  int n = 0;
  for (int c = 0; c < 4; ++c) {
    const double start = -std::numbers::pi / 2 + c * std::numbers::pi / 2;
    for (int step = 0; step <= kArcSteps; ++step) {
      const double a = start + (std::numbers::pi / 2) * step / kArcSteps;
      outline[n++] = QPointF(cx[c] + r * std::cos(a), cy[c] + r * std::sin(a));
    }
  }
  for (int i = 0; i < kOutlinePoints; ++i) {
    const QPointF& a = outline[i];
    const QPointF& b = outline[(i + 1) % kOutlinePoints];
    put(3 * i, w / 2, h / 2);
    put(3 * i + 1, a.x(), a.y());
    put(3 * i + 2, b.x(), b.y());
  }
  node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
  return node;
}

}  // namespace kandro::notes
