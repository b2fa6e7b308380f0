// The pictures of media bubbles and of the media viewer for Qt Quick's
// `Image`, decoded on a pool of worker threads so that the GUI thread never
// waits for a file.
//
// Sources (under "image://media/"), the rest of the id being a file path or
// the embedded thumbnail's bytes, each percent-encoded:
//   bubble/<path>  the picture file within 720 px
//   viewer/<path>  the picture file within 2560 px
//   poster/<path>  the video's poster frame within 720 by 720 px
//   thumb/<base64url bytes>  the embedded thumbnail within 720 px
// A requested size smaller than the bound bounds further. A source that gives
// no picture ends with an error text and an empty picture; nothing else is
// reported.
//
// Thread safety: made and installed on the GUI thread; the engine calls
// `requestImageResponse` from its loader thread, and each decode runs on the
// application's pool of two media decoding threads. That pool belongs to the
// application object, not to the provider: Qt Quick keeps a provider alive
// as long as one of its responses, and a response still decoding when its
// engine goes is never released, so a pool of the provider's own would go
// on decoding into the process's exit. When the application object goes,
// the decodes not started are dropped and the running ones finish first.
#pragma once

#include <memory>

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

class QQmlEngine;

namespace kandro::media {

class MediaImageProvider : public QQuickAsyncImageProvider {
 public:
  MediaImageProvider();

  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

  // The decoding behind a response, on the calling thread; a null picture
  // for an unknown kind or a source that gives none.
  static QImage decode(const QString& id, const QSize& requestedSize);

  // The source id of a kind and a path ("bubble", "viewer", "poster") or of
  // thumbnail bytes ("thumb").
  static QString sourceId(const QString& kind, const QString& pathOrBase64);

 private:
  // The application's; one of the provider's own without an application.
  QThreadPool* pool_ = nullptr;
  std::unique_ptr<QThreadPool> ownPool_;
};

// Adds the provider under "media" unless the engine has one; the engine
// owns it.
void installMediaImageProvider(QQmlEngine* engine);

}  // namespace kandro::media
