// VideoPicture: the picture of a video sink on screen, for every renderer.
// Qt Multimedia's VideoOutput draws only through a GPU interface (its frames
// go through shaders); under Qt Quick's software renderer it draws nothing.
// This item hands its frames to a VideoOutput of its own where its window
// draws through the GPU interface, and otherwise converts each frame to a
// picture and draws that (chosen when it comes into a window: the sink
// stays the same). Players, capture sessions and feeds take it as they take a
// VideoOutput: its `videoSink` (property and invokable) is the sink to fill.
//
// Under the software renderer `radius` rounds the picture's corners (the
// GPU path rounds the video notes with RoundedClip instead).
//
// Thread safety: a Qt Quick item of the main thread; frames arrive through
// the sink's signal on the main thread, the paint node is made on the
// render thread while the main thread waits.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVideoFrame>
#include <QVideoSink>

namespace kandro::media {

class VideoPicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
  Q_PROPERTY(int orientation READ orientation WRITE setOrientation NOTIFY orientationChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
  // The frame's own rectangle and where the picture stands in the item, as
  // VideoOutput gives them.
  Q_PROPERTY(QRectF sourceRect READ sourceRect NOTIFY sourceRectChanged)
  Q_PROPERTY(QRectF contentRect READ contentRect NOTIFY contentRectChanged)
  // The picture is drawn by the item itself (the software renderer); known
  // once the item is in a window.
  Q_PROPERTY(bool drawsItself READ drawsItself NOTIFY drawsItselfChanged)

 public:
  enum FillMode {
    Stretch = Qt::IgnoreAspectRatio,
    PreserveAspectFit = Qt::KeepAspectRatio,
    PreserveAspectCrop = Qt::KeepAspectRatioByExpanding
  };
  Q_ENUM(FillMode)

  explicit VideoPicture(QQuickItem* parent = nullptr);
  ~VideoPicture() override;

  FillMode fillMode() const { return fillMode_; }
  void setFillMode(FillMode mode);
  int orientation() const { return orientation_; }
  void setOrientation(int degrees);
  double radius() const { return radius_; }
  void setRadius(double r);
  Q_INVOKABLE QVideoSink* videoSink() const;
  QRectF sourceRect() const;
  QRectF contentRect() const;
  bool drawsItself() const { return drawsItself_; }

  // Where a picture of `frame` (already turned) stands in `bounds` under
  // `mode`, and the part of the picture shown there.
  static void place(QSizeF frame, QRectF bounds, FillMode mode, QRectF* target, QRectF* source);

 signals:
  void fillModeChanged();
  void orientationChanged();
  void radiusChanged();
  void sourceRectChanged();
  void contentRectChanged();
  void drawsItselfChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  void chooseRenderer(QQuickWindow* window);
  void showFrame(const QVideoFrame& frame);
  QImage pictureOf(const QVideoFrame& frame) const;

  FillMode fillMode_ = PreserveAspectFit;
  int orientation_ = 0;
  double radius_ = 0;
  // The sink the item offers; its frames go on to `output_` on the GPU path.
  QVideoSink* sink_ = nullptr;
  bool chosen_ = false;
  bool drawsItself_ = false;
  // The GPU path: a VideoOutput child, made once the item is in a window.
  QQuickItem* output_ = nullptr;
  QSize frameSize_;
  QVideoFrame frame_;  // the latest
  QImage picture_;     // `frame_` converted (and turned) for drawing
  QImage shown_;       // `picture_` cut to the item's shape, as last drawn
  // `picture_` is to be made again from `frame_` (a new frame, a turn).
  bool pictureChanged_ = false;
};

}  // namespace kandro::media
