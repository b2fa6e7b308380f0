#include "app/library/crop_picture.h"

#include <QQuickWindow>
#include <QSGImageNode>

namespace kandro::library {

CropPicture::CropPicture(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
  connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

void CropPicture::setImage(const QImage& image) {
  image_ = image;
  textureDirty_ = true;
  emit imageChanged();
  update();
}

QSGNode* CropPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (image_.isNull() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    textureDirty_ = true;
  }
  if (textureDirty_) {
    node->setTexture(window()->createTextureFromImage(image_));
    textureDirty_ = false;
  }
  node->setFiltering(QSGTexture::Linear);
  node->setRect(boundingRect());
  return node;
}

}  // namespace kandro::library
