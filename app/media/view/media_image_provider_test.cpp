#include "app/media/view/media_image_provider.h"

#include <gtest/gtest.h>

#include <array>

#include <QBuffer>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "app/media/prep/video_test_support.h"
#include "app/media/view/view_test_support.h"

namespace kandro::media {
namespace {

class MediaImageProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // A name that needs percent-encoding.
    photo = dir.filePath("a photo #1 %20.png");
    ASSERT_TRUE(testing::writePicture(photo, {3000, 2000}, Qt::darkGreen));
    video = dir.filePath("clip.mp4");
    ASSERT_TRUE(testing::writeTestVideo(video, {.size = {160, 90}}));
  }

  // The picture a response delivers, waited for on this thread's loop.
  static QImage delivered(MediaImageProvider& provider, const QString& id, QSize requested = {}) {
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, requested));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    // The decode runs on the pool: nothing has arrived when the call returns.
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(finished.wait(10000));
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    const QImage image = factory ? factory->image() : QImage();
    EXPECT_EQ(response->errorString().isEmpty(), !image.isNull());
    return image;
  }

  QTemporaryDir dir;
  QString photo;
  QString video;
};

TEST_F(MediaImageProviderTest, BubbleViewerPosterAndThumbSources) {
  QByteArray thumbBytes;
  {
    QImage thumb(40, 30, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    QBuffer buffer(&thumbBytes);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "JPEG");
  }
  const QString thumb = QString::fromLatin1(thumbBytes.toBase64(QByteArray::Base64UrlEncoding));
  struct Case {
    const char* name;
    QString id;
    QSize requested;
    QSize size;
  };
  const std::array<Case, 6> cases{{
      {"bubble", MediaImageProvider::sourceId("bubble", photo), {}, {720, 480}},
      {"viewer", MediaImageProvider::sourceId("viewer", photo), {}, {2560, 1707}},
      {"a smaller request bounds further",
       MediaImageProvider::sourceId("viewer", photo),
       {300, 100},
       {300, 200}},
      {"a larger request keeps the bound",
       MediaImageProvider::sourceId("bubble", photo),
       {4000, 4000},
       {720, 480}},
      {"poster", MediaImageProvider::sourceId("poster", video), {}, {160, 90}},
      {"thumb", MediaImageProvider::sourceId("thumb", thumb), {}, {40, 30}},
  }};
  MediaImageProvider provider;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(delivered(provider, c.id, c.requested).size(), c.size);
  }
}

TEST_F(MediaImageProviderTest, SourcesWithoutAPictureEndWithAnError) {
  MediaImageProvider provider;
  for (const QString& id : {MediaImageProvider::sourceId("bubble", dir.filePath("absent.png")),
                            MediaImageProvider::sourceId("bubble", video),
                            MediaImageProvider::sourceId("poster", photo + ".none"),
                            MediaImageProvider::sourceId("thumb", "@@not base64@@"),
                            MediaImageProvider::sourceId("other", photo), QString("bubble")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_TRUE(delivered(provider, id).isNull());
  }
}

TEST_F(MediaImageProviderTest, DroppedResponsesAndTheProviderEndCleanly) {
  auto provider = std::make_unique<MediaImageProvider>();
  for (int i = 0; i < 8; ++i) {
    delete provider->requestImageResponse(MediaImageProvider::sourceId("viewer", photo), {});
  }
  // Waits for the decodes still running; their pictures go nowhere.
  provider.reset();
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace kandro::media
