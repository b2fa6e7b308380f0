// Video preparation on videos made in the test: which path a video takes,
// the refusals, the payload figures, the exported file, and the frames read
// back at chosen times.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/media_test_support.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/media/prep/video_export.h"
#include "app/media/prep/video_frame_reader.h"
#include "app/media/prep/video_preparation.h"
#include "app/media/prep/video_probe.h"
#include "app/media/prep/video_test_support.h"

namespace kandro::media {
namespace {

using testing::TestVideo;

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString makeVideo(const TestVideo& video, const QString& extension = "mp4") {
  const QString path = newPrivateTempPath(extension);
  EXPECT_TRUE(testing::writeTestVideo(path, video));
  return path;
}

const PreparedMedia* prepared(const PrepareResult& r) { return std::get_if<PreparedMedia>(&r); }
const MediaProcessingError* refused(const PrepareResult& r) {
  return std::get_if<MediaProcessingError>(&r);
}

TEST(PrepareVideo, PathByLengthSizeAndSound) {
  struct Case {
    const char* name;
    TestVideo video;
    bool treatAsGIF;
    const char* type;
  };
  const Case cases[] = {
      {"silent 20 s of 3,000,000 bytes",
       {.seconds = 20, .frameRate = 2, .padToBytes = 3'000'000},
       false,
       "gif"},
      {"the same with sound", {.seconds = 20, .frameRate = 2, .withAudio = true}, false, "video"},
      {"with sound, sent as a GIF",
       {.seconds = 20, .frameRate = 2, .withAudio = true},
       true,
       "gif"},
      {"silent 31 s", {.seconds = 31, .frameRate = 2}, false, "video"},
      {"silent 30 s", {.seconds = 30, .frameRate = 2}, false, "gif"},
      {"silent 10 s of 9,000,000 bytes",
       {.seconds = 10, .frameRate = 2, .padToBytes = 9'000'000},
       false,
       "video"},
      {"silent 180 s", {.seconds = 180, .frameRate = 1}, false, "video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = makeVideo(c.video, "MP4");
    const QByteArray original = testing::readWholeFile(source);
    const QString id = newId();
    const PrepareResult r = prepareVideo(source, id, c.treatAsGIF);
    const PreparedMedia* p = prepared(r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->payload.type, c.type);
    EXPECT_EQ(p->payload.mime, "video/mp4");
    EXPECT_EQ(p->payload.fileId, id.toStdString());
    EXPECT_EQ(p->payload.durationMs, static_cast<std::int64_t>(c.video.seconds * 1000));
    EXPECT_TRUE(p->payload.thumb.has_value());
    EXPECT_EQ(testing::readWholeFile(source), original) << "the source is never changed";
    const std::int64_t written = QFileInfo(p->fileURL).size();
    EXPECT_EQ(p->payload.size, written);
    if (std::string(c.type) == "gif") {
      EXPECT_EQ(p->fileURL,
                mediaDirectory("gif") + "/" + id + ".mp4");  // the extension in lower case
      EXPECT_EQ(testing::readWholeFile(p->fileURL), original);
      EXPECT_EQ(p->payload.w, c.video.size.width());
      EXPECT_EQ(p->payload.h, c.video.size.height());
    } else {
      EXPECT_EQ(p->fileURL, mediaDirectory("video") + "/" + id + ".mp4");
      const std::optional<MediaProbe> out = probeMedia(p->fileURL);
      ASSERT_TRUE(out && out->video);
      EXPECT_EQ(out->hasAudio, c.video.withAudio);
      EXPECT_NEAR(out->durationSeconds, c.video.seconds, 0.1);
    }
    QFile::remove(p->fileURL);
  }
}

TEST(PrepareVideo, RefusalsAndUnreadableSources) {
  const QString longVideo = makeVideo({.size = {16, 16}, .seconds = 181, .frameRate = 1});
  const QString id = newId();
  const PrepareResult tooLong = prepareVideo(longVideo, id, false);
  ASSERT_NE(refused(tooLong), nullptr);
  EXPECT_EQ(refused(tooLong)->kind, MediaProcessingError::Kind::tooLong);
  EXPECT_EQ(refused(tooLong)->seconds, 181);
  EXPECT_EQ(refused(tooLong)->errorDescription().toStdString(),
            "Videos up to 3 minutes can be sent (this one is 3 min).");
  EXPECT_FALSE(QFile::exists(mediaDirectory("video") + "/" + id + ".mp4")) << "no export was made";
  // Sent as a GIF changes nothing for a video too long to be a clip.
  EXPECT_NE(refused(prepareVideo(longVideo, newId(), true)), nullptr);

  const QString text = newPrivateTempPath("mp4");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a video at all");
  f.close();
  const QString sound = newPrivateTempPath("wav");
  ASSERT_TRUE(testing::writeTestWav(sound));
  for (const QString& source : {text, sound, newPrivateTempPath("mp4") /* missing */}) {
    SCOPED_TRACE(source.toStdString());
    const PrepareResult r = prepareVideo(source, newId(), false);
    ASSERT_NE(refused(r), nullptr);
    EXPECT_EQ(refused(r)->kind, MediaProcessingError::Kind::unreadable);
  }
}

TEST(PrepareVideo, ExportSizeLimitIsInclusive) {
  const QString source = makeVideo({.seconds = 2, .withAudio = true});
  const PrepareResult first = prepareVideo(source, newId(), false);
  ASSERT_NE(prepared(first), nullptr);
  const std::int64_t size = prepared(first)->payload.size.value_or(0);
  ASSERT_GT(size, 0);

  const PrepareResult atLimit = prepareVideo(source, newId(), false, {.maxExportBytes = size});
  ASSERT_NE(prepared(atLimit), nullptr);
  EXPECT_EQ(prepared(atLimit)->payload.size, size);

  const QString id = newId();
  const PrepareResult over = prepareVideo(source, id, false, {.maxExportBytes = size - 1});
  ASSERT_NE(refused(over), nullptr);
  EXPECT_EQ(refused(over)->kind, MediaProcessingError::Kind::tooLarge);
  EXPECT_EQ(refused(over)->bytes, size);
  EXPECT_FALSE(QFile::exists(mediaDirectory("video") + "/" + id + ".mp4"))
      << "the output is removed";
}

TEST(PrepareVideo, TurnedVideoAndExactDuration) {
  // Stored 1280 × 720, shown a quarter turn: the export reports it as shown,
  // the clip path as stored.
  const TestVideo turned{.size = {1280, 720}, .seconds = 0.5, .frameRate = 10, .turnDegrees = 90};
  const PrepareResult exported = prepareVideo(
      makeVideo({turned.size, turned.seconds, turned.frameRate, true, 90}), newId(), false);
  ASSERT_NE(prepared(exported), nullptr);
  EXPECT_EQ(prepared(exported)->payload.w, 720);
  EXPECT_EQ(prepared(exported)->payload.h, 1280);
  const std::optional<MediaProbe> out = probeMedia(prepared(exported)->fileURL);
  ASSERT_TRUE(out && out->video);
  EXPECT_EQ(out->video->naturalSize, QSize(1280, 720));
  EXPECT_EQ(quarterTurns(out->video->transform), 1) << "the turn is kept";
  const std::optional<QImage> poster =
      videoFrame(prepared(exported)->fileURL, kPosterSeconds, kPosterMaxPixels);
  ASSERT_TRUE(poster.has_value());
  EXPECT_EQ(poster->size(), QSize(144, 256)) << "the poster stands upright within 256 × 256";
  // The stored top-left corner turns to the top right.
  EXPECT_LT(qGray(poster->pixel(130, 10)), 20);
  EXPECT_GT(qGray(poster->pixel(10, 10)), 30);

  const PrepareResult clip = prepareVideo(makeVideo(turned), newId(), false);
  ASSERT_NE(prepared(clip), nullptr);
  EXPECT_EQ(prepared(clip)->payload.type, "gif");
  EXPECT_EQ(prepared(clip)->payload.w, 1280);
  EXPECT_EQ(prepared(clip)->payload.h, 720);

  const PrepareResult odd =
      prepareVideo(makeVideo({.seconds = 12.3456, .withAudio = true}), newId(), false);
  ASSERT_NE(prepared(odd), nullptr);
  EXPECT_EQ(prepared(odd)->payload.durationMs, 12345);
}

TEST(VideoExport, FitsTheBoxIndexedFirstWithoutMetadata) {
  struct Case {
    QSize natural, expected;
  };
  const Case sizes[] = {
      {{1920, 1080}, {1280, 720}}, {{1080, 1920}, {720, 1280}}, {{640, 480}, {640, 480}},
      {{4000, 1000}, {1280, 320}}, {{101, 51}, {100, 50}},      {{0, 0}, {}},
  };
  for (const Case& c : sizes) {
    SCOPED_TRACE(c.natural.width());
    EXPECT_EQ(exportSize(c.natural), c.expected);
  }

  const QString dest = newPrivateTempPath("mp4");
  ASSERT_TRUE(
      exportVideo(makeVideo({.size = {1920, 1080}, .seconds = 0.3, .withAudio = true}), dest));
  const QByteArray bytes = testing::readWholeFile(dest);
  ASSERT_GT(bytes.size(), 16);
  EXPECT_EQ(bytes.mid(4, 4), "ftyp");
  const auto ftypSize =
      static_cast<int>(static_cast<uchar>(bytes[3]) | static_cast<uchar>(bytes[2]) << 8);
  EXPECT_EQ(bytes.mid(ftypSize + 4, 4), "moov") << "the index comes before the media data";
  EXPECT_FALSE(bytes.contains("Lavf")) << "no encoder tag";
  const std::optional<MediaProbe> out = probeMedia(dest);
  ASSERT_TRUE(out && out->video);
  EXPECT_EQ(out->video->naturalSize, QSize(1280, 720));
}

TEST(VideoFrames, FrameOnScreenAtEachTime) {
  const QString video = makeVideo({.seconds = 1.2, .frameRate = 10});
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(video, 0);
  ASSERT_NE(reader, nullptr);
  struct Case {
    double seconds;
    int frame;
  };
  // Frames start every 0.1 s; the frame shown at a time is the last one
  // started by then, and the last frame stays after the end.
  const Case cases[] = {{0.0, 0}, {0.05, 0}, {0.1, 1}, {0.25, 2}, {0.99, 9}, {1.15, 11}, {5.0, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::optional<QImage> frame = reader->frameAt(c.seconds);
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(qGray(frame->pixel(24, 18)), testing::greyOfFrame(c.frame), 6);
  }
  EXPECT_EQ(VideoFrameReader::open(newPrivateTempPath("mp4"), 0), nullptr);
}

TEST(VideoProbe, DisplaySizeOfTransforms) {
  struct Case {
    TrackTransform transform;
    QSize expected;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, {1280, 720}},    {{0, 1, -1, 0}, {720, 1280}},  {{-1, 0, 0, -1}, {1280, 720}},
      {{0.5, 0, 0, 0.5}, {640, 360}}, {{0.0004, 0, 0, 1}, {1, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.width());
    EXPECT_EQ(videoDisplaySize({{1280, 720}, c.transform}), c.expected);
  }
}

}  // namespace
}  // namespace kandro::media
