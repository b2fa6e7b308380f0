// The media choice through a picker that answers like a user would.
#include <gtest/gtest.h>

#include "app/media/files/answering_file_picker.h"
#include "app/media/files/media_open_panel.h"

namespace kandro::media {
namespace {

using testing::AnsweringPicker;

QStringList numbered(int count) { return testing::numberedPictures(count); }

TEST(MediaOpenPanel, OffersPicturesAndVideosFromTheRealHome) {
  AnsweringPicker picker;
  picker.answer = numbered(3);
  std::vector<QStringList> calls;
  presentMediaOpenPanel(picker, [&](const QStringList& files) { calls.push_back(files); });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], numbered(3));
  EXPECT_EQ(picker.seen.mode, FilePickRequest::Mode::openFiles);
  EXPECT_TRUE(picker.seen.multiple);
  EXPECT_EQ(picker.seen.directory, realHomeFolder());
  EXPECT_NE(realHomeFolder(), qEnvironmentVariable("HOME"))
      << "the test moved HOME; the panel does not follow";

  ASSERT_EQ(picker.seen.nameFilters.size(), 3);
  const QString both = picker.seen.nameFilters[0];
  for (const char* glob : {"*.png", "*.jpg", "*.gif", "*.mp4", "*.mov", "*.webm"})
    EXPECT_TRUE(both.contains(QString(" ") + glob) || both.contains(QString("(") + glob)) << glob;
  EXPECT_FALSE(both.contains("*.txt"));
  EXPECT_FALSE(picker.seen.nameFilters[1].contains("*.mp4"));
  EXPECT_FALSE(picker.seen.nameFilters[2].contains("*.png"));

  picker.answer.clear();
  presentMediaOpenPanel(picker, [&](const QStringList& files) { calls.push_back(files); });
  EXPECT_EQ(calls.size(), 1u) << "cancelling calls nothing";
}

TEST(MediaOpenPanel, PhotoPickerKeepsAtMostTheCap) {
  struct Case {
    int chosen, cap, expected;
  };
  const Case cases[] = {{25, kPhotoPickerMaxSelection, 20}, {20, 20, 20}, {3, 20, 3}, {5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    AnsweringPicker picker;
    picker.answer = numbered(c.chosen);
    QStringList got;
    presentPhotoPicker(picker, c.cap, [&](const QStringList& files) { got = files; });
    EXPECT_EQ(got, numbered(c.chosen).mid(0, c.expected));
  }
}

}  // namespace
}  // namespace kandro::media
