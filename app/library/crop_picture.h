// `CropPicture`: a decoded picture stretched to the item's size in both axes,
// scaled on the graphics side so that a zoomed picture costs no larger
// texture than the picture itself.
//
// Thread safety: a Qt Quick item: main thread, its node updated on the render
// thread by Qt Quick's rules.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickItem>

namespace kandro::library {

class CropPicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

 public:
  explicit CropPicture(QQuickItem* parent = nullptr);

  QImage image() const { return image_; }
  void setImage(const QImage& image);

 signals:
  void imageChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QImage image_;
  bool textureDirty_ = false;
};

}  // namespace kandro::library
