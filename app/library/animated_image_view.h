// `AnimatedImageView`: a picture given as bytes, still or animated, filling
// the item (aspect fill, clipped).
//
// A GIF in a small square item (at most 300 pixels a side) plays from an
// avatar frame sheet: a still of the first frame shows at once; after 0.4 s
// and a free play slot the sheet loads (memory, file or one build) and the
// item steps the texture's source rectangle through its cells by the key
// times, decoding nothing while it plays. Every other GIF plays through
// QMovie. In low power mode sheet items show their still.
//
// The views of an engine share its `LibraryServices`, which each one's
// declaration sets: the sheet store (`AvatarSheetStore`), the play slots
// (`PlaySlots`) and the power saver (`media::PowerSaver`). Without a store or
// slots every GIF plays through QMovie; without a saver the views never save
// power.
//
// Thread safety: main thread only; sheet work runs on the store's queues and
// comes back through queued calls guarded by the item's QPointer and a task
// number.
#pragma once

#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QMovie>
#include <QQuickItem>
#include <QTimer>

#include "app/library/avatar_sheet.h"
#include "app/library/library_services.h"

namespace kandro::media {
class PowerSaver;
}

namespace kandro::library {

class PlaySlots;

// Bytes that begin with "GIF87a" or "GIF89a".
bool isGIF(const QByteArray& data);

class AnimatedImageView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The picture's bytes (`data` would hide the children list of every item).
  Q_PROPERTY(QByteArray imageData READ data WRITE setData NOTIFY dataChanged)
  // The sheets, slots and saver the view works with (`LibraryServices`),
  // set once by its declaration.
  Q_PROPERTY(kandro::library::LibraryServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  // "empty", "still", "waiting", "playback", "loading", "sheet" or "lowPower".
  Q_PROPERTY(QString mode READ mode NOTIFY stateChanged)
  Q_PROPERTY(int shownSide READ shownSide NOTIFY stateChanged)
  Q_PROPERTY(int frame READ frame NOTIFY stateChanged)
  // Draws only the circle inscribed in the item.
  Q_PROPERTY(bool round READ round WRITE setRound NOTIFY roundChanged)
  // A still picture fits the item (whole picture visible) instead of filling it.
  Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY roundChanged)

 public:
  explicit AnimatedImageView(QQuickItem* parent = nullptr);
  ~AnimatedImageView() override;

  QByteArray data() const { return data_; }
  void setData(const QByteArray& data);
  LibraryServices* services() const { return services_; }
  void setServices(LibraryServices* services);
  QString mode() const;
  int shownSide() const { return shownSide_; }
  int frame() const { return frame_; }
  bool round() const { return round_; }
  void setRound(bool round);
  bool fit() const { return fit_; }
  void setFit(bool fit);

  // Low power mode: the saver's "power-saver". Switching re-chooses what
  // the view shows.
  bool lowPowerMode() const;

 signals:
  void dataChanged();
  void servicesChanged();
  void stateChanged();
  void roundChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void reset();
  void refresh();
  void applySheet(SheetPtr sheet);
  void resumeAnimation();
  void showStill();
  void retrySheet();
  void loadSheet(const QString& name, int side, bool animate);
  void afterStill(int task, const QString& name, int side, bool animate);
  void step();
  void show(const QImage& image, bool fill);
  double scale() const;
  void releaseSlot();

  // From the services; they outlive the view. Null without them.
  LibraryServices* services_ = nullptr;
  AvatarSheetStore* store_ = nullptr;
  PlaySlots* slots_ = nullptr;
  media::PowerSaver* saver_ = nullptr;
  QByteArray data_;
  int shownSide_ = 0;
  SheetPtr sheet_;
  int task_ = 0;      // a new number makes running loads stop at their next check
  int slotTask_ = 0;  // the load that last took the play slot
  bool loading_ = false;
  std::unique_ptr<QMovie> movie_;
  std::unique_ptr<QBuffer> movieBuffer_;
  QTimer frameTimer_;
  QElapsedTimer clock_;
  bool animating_ = false;
  int frame_ = 0;
  bool lowPowerStill_ = false;
  bool round_ = false;
  bool fit_ = false;

  // What the scene graph draws.
  QImage image_;
  bool imageChanged_ = false;
  bool geometryNode_ = false;  // the kind of node last returned
  QRectF maskedFor_;           // the part of a still its round copy was cut for
  bool fill_ = true;           // aspect fill, else the source rectangle stretched
  QRectF source_;              // pixels of image_, top-left origin; empty = whole
};

}  // namespace kandro::library
