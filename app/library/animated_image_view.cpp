#include "app/library/animated_image_view.h"

#include <cmath>

#include <QtQuick/qsgimagenode.h>
#include <QtQuick/qsgnode.h>
#include <QtQuick/qsgtexturematerial.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "app/library/play_slots.h"
#include "app/media/prep/image_helpers.h"
#include "app/media/prep/power_saver.h"

namespace kandro::library {
namespace {

constexpr int kSheetDelayMs = 400;

}  // namespace

bool isGIF(const QByteArray& data) {
  return data.startsWith("GIF87a") || data.startsWith("GIF89a");
}

AnimatedImageView::AnimatedImageView(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  setClip(true);
  frameTimer_.setSingleShot(true);
  connect(&frameTimer_, &QTimer::timeout, this, &AnimatedImageView::step);
  // Coming back from hidden re-adds what plays.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) resumeAnimation();
          });
}

AnimatedImageView::~AnimatedImageView() { releaseSlot(); }

void AnimatedImageView::setServices(LibraryServices* services) {
  if (services == nullptr || services_ != nullptr) return;
  services_ = services;
  store_ = services->sheets();
  slots_ = services->playSlots();
  saver_ = services->powerSaver();
  if (slots_ && !slots_->retry)
    slots_->retry = [](QQuickItem* item) {
      if (auto* view = qobject_cast<AnimatedImageView*>(item)) view->retrySheet();
    };
  if (saver_) connect(saver_, &media::PowerSaver::changed, this, [this] { resumeAnimation(); });
  emit servicesChanged();
  // Bytes set before the services: a GIF's sheet replaces its playback.
  refresh();
}

bool AnimatedImageView::lowPowerMode() const { return saver_ && saver_->on(); }

void AnimatedImageView::releaseSlot() {
  if (slots_) slots_->release(this);
}

QString AnimatedImageView::mode() const {
  if (data_.isEmpty()) return QStringLiteral("empty");
  if (!isGIF(data_)) return QStringLiteral("still");
  if (movie_) return QStringLiteral("playback");
  if (sheet_) return QStringLiteral("sheet");
  if (lowPowerStill_) return QStringLiteral("lowPower");
  if (shownSide_ > 0) return QStringLiteral("loading");
  return QStringLiteral("waiting");
}

double AnimatedImageView::scale() const {
  return window() ? window()->effectiveDevicePixelRatio() : kNoWindowScale;
}

void AnimatedImageView::show(const QImage& image, bool fill) {
  image_ = image;
  imageChanged_ = true;
  fill_ = fill;
  source_ = QRectF();
  update();
}

void AnimatedImageView::setData(const QByteArray& data) {
  if (data == data_) return;
  data_ = data;
  reset();
  if (isGIF(data_)) {
    show(QImage(), true);
  } else {
    auto picture = media::downsampledImage(data_, 4096);
    show(picture.value_or(QImage()), true);
  }
  emit dataChanged();
  emit stateChanged();
  polish();
  refresh();
}

void AnimatedImageView::reset() {
  releaseSlot();
  ++task_;
  loading_ = false;
  movie_.reset();
  movieBuffer_.reset();
  sheet_.reset();
  shownSide_ = 0;
  frameTimer_.stop();
  animating_ = false;
  frame_ = 0;
  lowPowerStill_ = false;
  source_ = QRectF();
}

void AnimatedImageView::refresh() {
  if (data_.isEmpty() || !isGIF(data_) || !(width() > 0) || !(height() > 0)) return;
  const int side = store_ && slots_ ? sheetSide(width(), height(), scale()) : 0;
  if (side > 0) {
    if (side == shownSide_) return;
    movie_.reset();
    movieBuffer_.reset();
    shownSide_ = side;
    ++task_;
    loading_ = false;
    const QString name = AvatarSheetStore::name(data_, side);
    // A sheet already playing stays until the new side's sheet replaces it:
    // its cell windows do not fit the still's picture.
    if (auto still = store_->cachedStill(name); still && !sheet_) show(*still, true);
    if (!lowPowerMode())
      if (SheetPtr sheet = store_->cachedSheet(name); sheet && slots_->acquire(this)) {
        slotTask_ = task_;
        applySheet(sheet);
        return;
      }
    loadSheet(name, side, !lowPowerMode());
    emit stateChanged();
    return;
  }
  if (movie_) return;
  ++task_;
  loading_ = false;
  sheet_.reset();
  shownSide_ = 0;
  releaseSlot();
  frameTimer_.stop();
  animating_ = false;
  movieBuffer_ = std::make_unique<QBuffer>();
  movieBuffer_->setData(data_);
  movie_ = std::make_unique<QMovie>(movieBuffer_.get());
  connect(movie_.get(), &QMovie::frameChanged, this, [this] {
    if (movie_) show(movie_->currentImage(), true);
  });
  movie_->start();
  emit stateChanged();
}

void AnimatedImageView::loadSheet(const QString& name, int side, bool animate) {
  const int task = task_;
  loading_ = true;
  QPointer<AnimatedImageView> self(this);
  if (store_->cachedStill(name)) {
    afterStill(task, name, side, animate);
    return;
  }
  const QByteArray bytes = data_;
  store_->still(bytes, name, side, [self, task, name, side, animate](std::optional<QImage> still) {
    QMetaObject::invokeMethod(
        qApp,
        [self, task, name, side, animate, still] {
          if (!self || self->task_ != task) return;
          if (still && !self->sheet_) self->show(*still, true);
          self->afterStill(task, name, side, animate);
        },
        Qt::QueuedConnection);
  });
}

void AnimatedImageView::afterStill(int task, const QString& name, int side, bool animate) {
  if (!animate) {
    loading_ = false;
    return;
  }
  QPointer<AnimatedImageView> self(this);
  QTimer::singleShot(kSheetDelayMs, this, [self, task, name, side] {
    if (!self || self->task_ != task || !self->window() || !self->slots_->acquire(self)) return;
    self->slotTask_ = task;
    const QByteArray bytes = self->data_;
    self->store_->load(bytes, name, side, [self, task](SheetPtr sheet) {
      QMetaObject::invokeMethod(
          qApp,
          [self, task, sheet] {
            if (!self) return;
            if (!sheet || self->task_ != task) {
              if (self->task_ == task) self->loading_ = false;
              // The slot is this load's to give back only while no later
              // load of the view has taken it over (a later one waiting for
              // a slot keeps its place in the queue).
              if (!self->sheet_ && self->slotTask_ == task && self->slots_->playing(self))
                self->releaseSlot();
              return;
            }
            self->loading_ = false;
            self->applySheet(sheet);
          },
          Qt::QueuedConnection);
    });
  });
}

void AnimatedImageView::applySheet(SheetPtr sheet) {
  sheet_ = std::move(sheet);
  show(sheet_->contents, false);
  source_ = sheet_->pixelRect(0);
  frame_ = 0;
  resumeAnimation();
  emit stateChanged();
}

void AnimatedImageView::resumeAnimation() {
  frameTimer_.stop();
  animating_ = false;
  if (!sheet_) {
    if (!data_.isEmpty() && window()) {
      shownSide_ = 0;
      lowPowerStill_ = false;
      refresh();
    }
    return;
  }
  if (!window() || !sheet_->animates()) return;
  if (lowPowerMode()) {
    showStill();
    return;
  }
  animating_ = true;
  clock_.start();
  step();
}

void AnimatedImageView::step() {
  if (!sheet_ || !animating_) return;
  const double t = clock_.elapsed() / 1000.0;
  frame_ = sheet_->frameAt(t);
  source_ = sheet_->pixelRect(frame_);
  update();
  // Wake at the start of the next frame.
  const double cycle = sheet_->duration;
  const double inCycle = std::fmod(t, cycle);
  const double next = sheet_->times[static_cast<std::size_t>(frame_) + 1] * cycle;
  frameTimer_.start(std::max(1, static_cast<int>(std::ceil((next - inCycle) * 1000))));
  emit stateChanged();
}

void AnimatedImageView::showStill() {
  if (data_.isEmpty() || shownSide_ <= 0) return;
  releaseSlot();
  sheet_.reset();
  frameTimer_.stop();
  animating_ = false;
  lowPowerStill_ = true;
  show(store_->cachedStill(AvatarSheetStore::name(data_, shownSide_)).value_or(QImage()), true);
  emit stateChanged();
}

void AnimatedImageView::retrySheet() {
  if (sheet_ || data_.isEmpty() || !window()) return;
  shownSide_ = 0;
  refresh();
}

void AnimatedImageView::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) {
    refresh();
    update();
  }
}

void AnimatedImageView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change != ItemSceneChange) return;
  if (!value.window) {
    releaseSlot();
    frameTimer_.stop();
    animating_ = false;
    return;
  }
  imageChanged_ = true;  // textures belong to one window
  resumeAnimation();
}

void AnimatedImageView::setRound(bool round) {
  if (round == round_) return;
  round_ = round;
  emit roundChanged();
  update();
}

void AnimatedImageView::setFit(bool fit) {
  if (fit == fit_) return;
  fit_ = fit;
  emit roundChanged();
  update();
}

namespace {

// The node's texture lives in the material; the node owns both.
struct PictureNode : QSGGeometryNode {
  PictureNode() : geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
    setGeometry(&geometry);
    setMaterial(&material);
    setFlags(OwnsMaterial | OwnsGeometry, false);
    material.setFiltering(QSGTexture::Linear);
  }
  ~PictureNode() override { delete material.texture(); }
  QSGGeometry geometry;
  QSGTextureMaterial material;
};

constexpr int kCircleSegments = 72;

// `image` with everything outside the circles inscribed in `cells` cleared.
QImage circledCopy(const QImage& image, const std::vector<QRectF>& cells) {
  QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const QRectF& cell : cells) painter.drawEllipse(cell);
  }
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.drawImage(0, 0, mask);
  return out;
}

}  // namespace

QSGNode* AnimatedImageView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (image_.isNull() || !(width() > 0) || !(height() > 0)) {
    delete old;
    return nullptr;
  }
  QRectF source = source_.isEmpty() ? QRectF(QPointF(0, 0), image_.size()) : source_;
  QRectF target = boundingRect();
  if (fill_ && fit_) {
    // Aspect fit: the whole picture, centred, with bars beside it.
    const QSizeF size = QSizeF(source.size()).scaled(target.size(), Qt::KeepAspectRatio);
    target = QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
  } else if (fill_) {
    // Aspect fill: the part of the picture with the item's proportions,
    // centred; the rest is cut off.
    const double itemRatio = width() / height();
    const double ratio = source.width() / source.height();
    if (ratio > itemRatio) {
      const double w = source.height() * itemRatio;
      source = QRectF(source.x() + (source.width() - w) / 2, source.y(), w, source.height());
    } else {
      const double h = source.width() / itemRatio;
      source = QRectF(source.x(), source.y() + (source.height() - h) / 2, source.width(), h);
    }
  }

  // The software renderer draws no custom geometry: there a round picture is
  // an image node over a copy cleared outside the circle of each cell (a
  // sheet) or of the part shown (a still).
  const bool software =
      window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  const bool geometryNode = round_ && !software;
  const QRectF maskedFor = round_ && software && !sheet_ ? source : QRectF();
  // A new picture or shape gets a new node: the software renderer keeps what
  // it took from a node when it first saw it.
  if (old && (imageChanged_ || geometryNode_ != geometryNode || maskedFor != maskedFor_)) {
    delete old;
    old = nullptr;
  }
  imageChanged_ = false;
  geometryNode_ = geometryNode;
  maskedFor_ = maskedFor;

  if (!geometryNode) {
    // One image node with a source rectangle.
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
      QImage picture = image_;
      if (round_) {
        std::vector<QRectF> circles;
        if (sheet_)
          for (std::size_t f = 0; f + 1 < sheet_->windows.size(); ++f)
            circles.push_back(sheet_->pixelRect(static_cast<int>(f)));
        else
          circles.push_back(source);
        picture = circledCopy(image_, circles);
      }
      node = window()->createImageNode();
      node->setTexture(window()->createTextureFromImage(picture));
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Linear);
    }
    node->setSourceRect(source);
    node->setRect(target);
    return node;
  }

  auto* node = static_cast<PictureNode*>(old);
  if (!node) {
    node = new PictureNode;
    node->material.setTexture(window()->createTextureFromImage(image_));
  }
  // Texture coordinates through the texture's place in its atlas.
  const QRectF sub = node->material.texture()->normalizedTextureSubRect();
  const double tw = image_.width(), th = image_.height();
  auto vertex = [&](QSGGeometry::TexturedPoint2D& v, double u, double w) {
    v.set(float(target.x() + u * target.width()), float(target.y() + w * target.height()),
          float(sub.x() + (source.x() + u * source.width()) / tw * sub.width()),
          float(sub.y() + (source.y() + w * source.height()) / th * sub.height()));
  };
  // Triangles around the centre (fans are not drawn by every backend).
  QSGGeometry& g = node->geometry;
  g.setDrawingMode(QSGGeometry::DrawTriangles);
  g.allocate(kCircleSegments * 3);
  auto* v = g.vertexDataAsTexturedPoint2D();
  for (int i = 0; i < kCircleSegments; ++i) {
    const double a = 2 * M_PI * i / kCircleSegments, b = 2 * M_PI * (i + 1) / kCircleSegments;
    vertex(v[3 * i], 0.5, 0.5);
    vertex(v[3 * i + 1], 0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
    vertex(v[3 * i + 2], 0.5 + 0.5 * std::cos(b), 0.5 + 0.5 * std::sin(b));
  }
  node->markDirty(QSGNode::DirtyGeometry);
  return node;
}

}  // namespace kandro::library
