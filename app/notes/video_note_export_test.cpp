#include "app/notes/video_note_export.h"

#include <array>
#include <cstdlib>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/media/prep/video_test_support.h"
#include "app/notes/video_note_test_support.h"

namespace kandro::notes {
namespace {

using testing::ffprobe;
using testing::firstPicture;
using testing::hasDisplayTransform;
using testing::runFfmpeg;
using testing::topLevelBoxes;

class VideoNoteExportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const char* name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(VideoNoteExportTest, ARecordingBecomesASquareNoteIndexedAtItsStart) {
  const QString raw = path("raw.mp4");
  ASSERT_TRUE(media::testing::writeTestVideo(
      raw, {.size = {1280, 720}, .seconds = 5.0, .frameRate = 30, .withAudio = true}));
  const media::PrepareResult result = exportVideoNote(raw, "note-1", path("out"));
  ASSERT_TRUE(std::holds_alternative<media::PreparedMedia>(result));
  const auto& note = std::get<media::PreparedMedia>(result);
  EXPECT_EQ(note.fileURL, path("out/note-1.mp4"));
  EXPECT_FALSE(QFile::exists(raw));
  EXPECT_EQ(note.payload.type, "video_note");
  EXPECT_EQ(note.payload.mime, "video/mp4");
  EXPECT_EQ(note.payload.w, 512);
  EXPECT_EQ(note.payload.h, 512);
  EXPECT_EQ(note.payload.size, QFileInfo(note.fileURL).size());
  EXPECT_NEAR(static_cast<double>(*note.payload.durationMs), 5000, 34);
  EXPECT_TRUE(note.payload.thumb.has_value());
  EXPECT_FALSE(note.payload.caption.has_value());

  const QJsonObject probe = ffprobe(note.fileURL);
  bool sawVideo = false, sawAudio = false;
  for (const auto& value : probe["streams"].toArray()) {
    const QJsonObject s = value.toObject();
    if (s["codec_type"] == "video") {
      sawVideo = true;
      EXPECT_EQ(s["codec_name"].toString(), "h264");
      EXPECT_EQ(s["width"].toInt(), 512);
      EXPECT_EQ(s["height"].toInt(), 512);
      EXPECT_EQ(s["r_frame_rate"].toString(), "30/1");
    } else if (s["codec_type"] == "audio") {
      sawAudio = true;
      EXPECT_EQ(s["codec_name"].toString(), "aac");
    }
  }
  EXPECT_TRUE(sawVideo);
  EXPECT_TRUE(sawAudio);
  EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 5.0, 1.0 / 30);
  const QStringList boxes = topLevelBoxes(note.fileURL);
  ASSERT_TRUE(boxes.contains("moov") && boxes.contains("mdat")) << boxes.join(",").toStdString();
  EXPECT_LT(boxes.indexOf("moov"), boxes.indexOf("mdat"));

  // A second export under the same id replaces the first.
  ASSERT_TRUE(media::testing::writeTestVideo(raw, {.size = {640, 480}, .seconds = 1.0}));
  ASSERT_TRUE(
      std::holds_alternative<media::PreparedMedia>(exportVideoNote(raw, "note-1", path("out"))));
  EXPECT_NEAR(ffprobe(note.fileURL)["format"].toObject()["duration"].toString().toDouble(), 1.0,
              1.0 / 30);
}

TEST_F(VideoNoteExportTest, ATurnedRecordingExportsUprightWithoutATransform) {
  // Four colours in the quarters around the picture's centre, so that every
  // turn and mirror of the centre square looks different.
  const QRgb red = qRgb(220, 30, 30), green = qRgb(30, 200, 30), blue = qRgb(30, 30, 220),
             white = qRgb(235, 235, 235);
  QImage quarters(1280, 720, QImage::Format_RGB32);
  for (int y = 0; y < quarters.height(); ++y)
    for (int x = 0; x < quarters.width(); ++x)
      quarters.setPixel(x, y, y < 360 ? (x < 640 ? red : green) : (x < 640 ? blue : white));
  ASSERT_TRUE(quarters.save(path("quarters.png")));
  ASSERT_TRUE(runFfmpeg({"-loop", "1", "-i", path("quarters.png"), "-t", "1", "-r", "30", "-c:v",
                         "libx264", "-pix_fmt", "yuv420p", path("plain.mp4")}));

  struct Case {
    const char* rotate;  // the stored turn, as ffmpeg's tag gives it
    QRgb topLeft;        // the colour a viewer shows at the top left
  };
  const std::array cases = {Case{"0", red}, Case{"90", green}, Case{"180", white},
                            Case{"270", blue}};
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    const QString raw = path("turned.mp4");
    ASSERT_TRUE(runFfmpeg({"-i", path("plain.mp4"), "-c", "copy", "-metadata:s:v:0",
                           QStringLiteral("rotate=%1").arg(c.rotate), raw}));
    // What a player shows of the recording: turned, then its centre square.
    const QImage shown = firstPicture(raw, "crop=720:720", 64, true);
    ASSERT_FALSE(shown.isNull());
    ASSERT_TRUE(near(shown.pixel(16, 16), c.topLeft));

    const media::PrepareResult result = exportVideoNote(raw, "turned", path("out"));
    ASSERT_TRUE(std::holds_alternative<media::PreparedMedia>(result));
    const QString out = std::get<media::PreparedMedia>(result).fileURL;
    EXPECT_FALSE(hasDisplayTransform(out)) << "a player would turn it a second time";
    const QImage note = firstPicture(out, "null", 64, false);
    ASSERT_FALSE(note.isNull());
    for (const QPoint at : {QPoint(16, 16), QPoint(48, 16), QPoint(16, 48), QPoint(48, 48)}) {
      SCOPED_TRACE(::testing::Message() << at.x() << "," << at.y());
      EXPECT_TRUE(near(note.pixel(at), shown.pixel(at)))
          << std::hex << note.pixel(at) << " != " << shown.pixel(at);
    }
  }
}

TEST_F(VideoNoteExportTest, TooLongOrUnreadableRecordingsAreRefusedWithoutOutput) {
  struct Case {
    const char* name;
    double seconds;  // 0: not a video at all
    bool exports;
  };
  for (const Case& c :
       {Case{"125 s", 125.0, true}, Case{"125.1 s", 125.1, false}, Case{"no video", 0, false}}) {
    SCOPED_TRACE(c.name);
    const QString raw = path("long.mp4");
    if (c.seconds > 0) {
      ASSERT_TRUE(media::testing::writeTestVideo(
          raw, {.size = {32, 24}, .seconds = c.seconds, .frameRate = 10}));
    } else {
      ASSERT_TRUE(media::testing::writeTestWav(raw));
    }
    const media::PrepareResult result = exportVideoNote(raw, "refused", path("out"));
    if (c.exports) {
      EXPECT_TRUE(std::holds_alternative<media::PreparedMedia>(result));
      QFile::remove(path("out/refused.mp4"));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<media::MediaProcessingError>(result));
    EXPECT_EQ(std::get<media::MediaProcessingError>(result).kind,
              media::MediaProcessingError::Kind::unreadable);
    EXPECT_FALSE(QFile::exists(path("out/refused.mp4")));
  }
}

}  // namespace
}  // namespace kandro::notes
