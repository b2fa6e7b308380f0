// RoundedClip: shows the picture of a texture source (a ShaderEffectSource
// or a layered item) cut to a rounded rectangle of `radius`, so that video
// and still pictures get round corners over any background.
//
// Thread safety: a Qt Quick item; the paint node is made on the render
// thread while the main thread waits, as Qt Quick does.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

namespace kandro::notes {

class RoundedClip : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // The clip draws (its window draws through the GPU interface). Qt Quick's
  // software renderer draws no textured geometry: there the pieces of a
  // RoundedPicture round their own corners, and nothing is hidden.
  Q_PROPERTY(bool cuts READ cuts NOTIFY cutsChanged)

 public:
  // Points along each corner's arc.
  static constexpr int kArcSteps = 16;
  static constexpr int kOutlinePoints = 4 * (kArcSteps + 1);

  explicit RoundedClip(QQuickItem* parent = nullptr);

  QQuickItem* source() const { return source_; }
  void setSource(QQuickItem* item);
  double radius() const { return radius_; }
  void setRadius(double r);
  bool cuts() const { return cuts_; }

 signals:
  void sourceChanged();
  void radiusChanged();
  void cutsChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QPointer<QQuickItem> source_;
  double radius_ = 0;
  bool cuts_ = true;
};

}  // namespace kandro::notes
