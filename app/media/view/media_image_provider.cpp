#include "app/media/view/media_image_provider.h"

#include <algorithm>

#include <QByteArray>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QRunnable>
#include <QUrl>

#include "app/media/prep/image_helpers.h"
#include "app/media/view/media_pictures.h"

namespace kandro::media {
namespace {

// One request: its picture arrives on the thread the response lives on.
class Response : public QQuickImageResponse {
  Q_OBJECT

 public:
  QQuickTextureFactory* textureFactory() const override {
    return QQuickTextureFactory::textureFactoryForImage(image_);
  }
  QString errorString() const override { return error_; }

 public slots:
  void deliver(const QImage& image) {
    image_ = image;
    if (image.isNull()) error_ = QStringLiteral("no picture");
    emit finished();
  }

 private:
  QImage image_;
  QString error_;
};

// Holds no pointer to the response: its picture goes out as a signal
// queued to the response, so a response that the engine dropped meanwhile
// gets nothing and nothing dangles.
class Decode : public QObject, public QRunnable {
  Q_OBJECT

 public:
  Decode(QString id, QSize requested) : id_(std::move(id)), requested_(requested) {}
  void run() override { emit done(MediaImageProvider::decode(id_, requested_)); }

 signals:
  void done(const QImage& image);

 private:
  QString id_;
  QSize requested_;
};

// The application's media decoding pool (see the header): dropped with the
// application object, after the decodes running on it.
class DecodePool : public QThreadPool {
 public:
  explicit DecodePool(QObject* parent) : QThreadPool(parent) {
    setObjectName(QStringLiteral("org.kandro.media.decode"));
    setMaxThreadCount(2);
  }
  ~DecodePool() override {
    clear();
    waitForDone();
  }
};

int bound(int cap, const QSize& requested) {
  const int asked = std::max(requested.width(), requested.height());
  return asked > 0 ? std::min(cap, asked) : cap;
}

}  // namespace

MediaImageProvider::MediaImageProvider() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    ownPool_ = std::make_unique<QThreadPool>();
    ownPool_->setMaxThreadCount(2);
    pool_ = ownPool_.get();
    return;
  }
  pool_ = app->findChild<QThreadPool*>(QStringLiteral("org.kandro.media.decode"),
                                       Qt::FindDirectChildrenOnly);
  if (pool_ == nullptr) pool_ = new DecodePool(app);
}

QQuickImageResponse* MediaImageProvider::requestImageResponse(const QString& id,
                                                              const QSize& requestedSize) {
  auto* response = new Response;
  auto* decode = new Decode(id, requestedSize);
  QObject::connect(decode, &Decode::done, response, &Response::deliver, Qt::QueuedConnection);
  pool_->start(decode);
  return response;
}

QImage MediaImageProvider::decode(const QString& id, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(QLatin1Char('/'));
  if (slash < 0) return {};
  const QString kind = id.left(slash);
  const QString rest = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
  std::optional<QImage> image;
  if (kind == QLatin1String("bubble")) {
    image = thumbnailImage(rest, bound(kBubblePixels, requestedSize));
  } else if (kind == QLatin1String("viewer")) {
    image = thumbnailImage(rest, bound(kViewerPixels, requestedSize));
  } else if (kind == QLatin1String("poster")) {
    image = videoFrameImage(rest, bound(kBubblePixels, requestedSize));
  } else if (kind == QLatin1String("thumb")) {
    const auto bytes = QByteArray::fromBase64Encoding(
        rest.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (bytes) image = downsampledImage(*bytes, bound(kBubblePixels, requestedSize));
  }
  return image.value_or(QImage());
}

QString MediaImageProvider::sourceId(const QString& kind, const QString& pathOrBase64) {
  return kind + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(pathOrBase64));
}

void installMediaImageProvider(QQmlEngine* engine) {
  if (engine && !engine->imageProvider(QStringLiteral("media"))) {
    engine->addImageProvider(QStringLiteral("media"), new MediaImageProvider);
  }
}

}  // namespace kandro::media

#include "media_image_provider.moc"
