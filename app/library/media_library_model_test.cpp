#include "app/library/media_library_model.h"

#include <array>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "app/library/emoji_catalogue.h"
#include "app/media/library/media_library.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

TEST(MediaPickerTabs, StoredTabWhenOfferedElseTheLastOffered) {
  struct Case {
    const char* name;
    QString stored;
    QStringList tabs;
    QString shown;
  };
  const std::array cases{
      Case{"absent, emoji not offered", "emoji", {"gif", "stickers"}, "stickers"},
      Case{"only emoji", "gif", {"emoji"}, "emoji"},
      Case{"unsuitable falls to the last given", "emoji", {"stickers", "gif"}, "gif"},
      Case{"no tabs", "gif", {}, "emoji"},
      Case{"capitalised is no tab", "Stickers", {"stickers", "emoji"}, "emoji"},
      Case{"offered", "stickers", {"gif", "stickers", "emoji"}, "stickers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MediaLibraryModel::currentTabFor(c.stored, c.tabs), c.shown);
  }
}

TEST(MediaPickerTabs, ChoiceIsSharedByLaterPanelsAndTheBarKeepsItsOrder) {
  app::openUserSettings()->remove(app::stored::kMediaPickerTab.key);
  MediaLibraryModel first;
  first.setTabs({"stickers", "gif"});
  EXPECT_EQ(first.tabBar(), QStringList({"gif", "stickers"}));
  EXPECT_EQ(first.currentTab(), "gif");
  first.chooseTab("stickers");
  MediaLibraryModel later;
  later.setTabs({"gif", "stickers", "emoji"});
  EXPECT_EQ(later.currentTab(), "stickers");
  later.setTabs({"gif", "emoji"});  // not offered: the choice stays stored
  EXPECT_EQ(later.currentTab(), "emoji");
  EXPECT_EQ(app::openUserSettings()->value(app::stored::kMediaPickerTab.key).toString(),
            "stickers");
}

TEST(MediaPickerRecentEmoji, MostRecentFirstAtMost24) {
  QSettings settings(QDir::tempPath() + "/media_picker_recent_test.ini", QSettings::IniFormat);
  settings.setValue(app::stored::kRecentEmoji.name(), 7);  // another shape reads as empty
  MediaLibraryModel::rememberRecentEmoji(settings, "a");
  EXPECT_EQ(settings.value(app::stored::kRecentEmoji.key).toStringList(), QStringList({"a"}));
  settings.clear();
  QStringList picked;
  for (int i = 0; i < 25; ++i) {
    const QString e = QString::fromUcs4(U"\U0001F600") + QString::number(i);
    MediaLibraryModel::rememberRecentEmoji(settings, e);
    picked.prepend(e);
  }
  QStringList stored = settings.value(app::stored::kRecentEmoji.key).toStringList();
  EXPECT_EQ(stored, picked.mid(0, 24));
  const QString tenth = stored[9];
  MediaLibraryModel::rememberRecentEmoji(settings, tenth);
  stored = settings.value(app::stored::kRecentEmoji.key).toStringList();
  ASSERT_EQ(stored.size(), 24);
  EXPECT_EQ(stored.first(), tenth);
  EXPECT_EQ(stored.count(tenth), 1);
  settings.clear();
}

TEST(MediaPickerModel, LoadsOffTheGuiThreadAndFiltersBySearch) {
  QDir(media::mediaRootFolder()).removeRecursively();
  const auto put = [](const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile f(media::mediaDirectory(folder) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  put("gif", "cat.gif", "1");
  put("gif", "dog.gif", "2");
  put("sticker", "cat_face.png", "3");
  MediaLibraryModel model;
  QSignalSpy gifs(&model, &MediaLibraryModel::gifsChanged);
  QSignalSpy stickers(&model, &MediaLibraryModel::stickersChanged);
  model.load();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !gifs.isEmpty() && !stickers.isEmpty(); }, 5000));
  EXPECT_EQ(model.gifs().size(), 2);
  EXPECT_EQ(model.stickerCount(), 1);
  model.setQuery(" CAT ");
  ASSERT_EQ(model.gifs().size(), 1);
  EXPECT_TRUE(model.gifs()[0].startsWith("file:///"));
  EXPECT_EQ(model.localPath(model.gifs()[0]), media::mediaRootFolder() + "/gif/cat.gif");
  EXPECT_EQ(model.stickers().size(), 1);
  // The catalogue's first load lays out each of its emoji in the emoji font
  // to keep those drawn as one picture, on one pool thread: 1 to 2 s in the
  // optimised build, 2 to 8 s under AddressSanitizer with the machine busy
  // and more than 10 s at a load of 60. The wait ends as soon as it is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.emojiLoaded(); }, 60000));
  EXPECT_TRUE(model.emoji().contains(QString::fromUcs4(U"\U0001F408")));  // cat
  model.setQuery("");
  EXPECT_EQ(model.emoji(), EmojiCatalog::all());
}

}  // namespace
}  // namespace kandro::library
