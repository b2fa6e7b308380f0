#include "app/media/library/media_library.h"

#include <array>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/media/library/media_library_identity.h"
#include "app/media/library/media_library_settings.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::library {
namespace {

// Every case starts from an empty media folder and empty library settings.
class MediaLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(media::mediaRootFolder()).removeRecursively();
    auto settings = app::openUserSettings();
    for (const char* key : {app::stored::kMediaIdentities.key, app::stored::kHiddenGIFs.key,
                            app::stored::kMediaCaptions.key})
      settings->remove(QLatin1String(key));
    settings->sync();
    reloadMediaIdentityCache();
  }

  // Writes `content` to Media/`folder`/`name`, modified `age` seconds ago.
  static QString put(const QString& folder, const QString& name, const QByteArray& content,
                     int age = 100) {
    const QString path = media::mediaDirectory(folder) + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.flush();  // a later flush would move the time again
    f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
    return path;
  }
  static QStringList names(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths)
      out << QFileInfo(p).dir().dirName() + "/" + QFileInfo(p).fileName();
    return out;
  }
  static QStringList stored(const app::stored::Setting<QStringList>& setting) {
    auto settings = app::openUserSettings();
    return storedTextList(*settings, setting);
  }
  static QMap<QString, QString> storedMap(const app::stored::Setting<QVariantMap>& setting) {
    auto settings = app::openUserSettings();
    return storedTextMap(*settings, setting);
  }
};

TEST_F(MediaLibraryTest, IdentityIsTheFirstHalfOfTheSha256) {
  const QString path = put("gif", "a.gif", "abc");
  // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223 b00361a3...
  EXPECT_EQ(mediaIdentity(path), "ba7816bf8f01cfea414140de5dae2223");
  // Larger than one read chunk: the whole content counts.
  QByteArray big(3 * 1024 * 1024 + 5, 'x');
  const QString bigPath = put("gif", "big.gif", big);
  big[big.size() - 1] = 'y';
  const QString otherBig = put("gif", "big2.gif", big);
  EXPECT_NE(mediaIdentity(bigPath), mediaIdentity(otherBig));
  EXPECT_EQ(mediaIdentity(media::mediaRootFolder() + "/gif/missing.gif"), "missing.gif");
}

TEST_F(MediaLibraryTest, GIFListPutsSavedFirstAndListsEachPictureOnce) {
  put("gif-saved", "old.gif", "one", 300);
  put("gif-saved", "new.gif", "two", 200);
  // Received copies: one of "two" under another name, and one newer than all.
  put("gif", "copy.gif", "two", 50);
  put("gif", "fresh.gif", "three", 10);
  put("gif", "older.gif", "four", 400);
  EXPECT_EQ(names(savedGIFs()), QStringList({"gif-saved/new.gif", "gif-saved/old.gif",
                                             "gif/fresh.gif", "gif/older.gif"}));
  // Stickers interleave saved and received by date.
  put("sticker-saved", "s1.png", "p", 300);
  put("sticker", "r1.png", "q", 10);
  put("sticker", "r2.png", "p", 5);
  EXPECT_EQ(names(savedStickers()), QStringList({"sticker/r2.png", "sticker/r1.png"}));
  EXPECT_EQ(stickerFiles().size(), 3);
}

TEST_F(MediaLibraryTest, EqualDatesKeepListingOrderAndUnreadableDatesSink) {
  const QString a = put("gif-saved", "a.gif", "1", 100);
  const QString b = put("gif-saved", "b.gif", "2", 100);
  const QString gone = media::mediaRootFolder() + "/gif-saved/gone.gif";
  QStringList list{gone, b, a};
  sortNewestFirst(list);
  EXPECT_EQ(list, QStringList({b, a, gone}));
  EXPECT_FALSE(newerMedia(a, b));
  EXPECT_TRUE(newerMedia(a, gone));
}

TEST_F(MediaLibraryTest, RemovingHidesEveryCopyAndDeletesOnlySavedFiles) {
  const QString saved = put("gif-saved", "s.gif", "same", 100);
  const QString received = put("gif", "r.gif", "same", 50);
  const QString other = put("gif", "o.gif", "other", 60);
  removeGIF(saved);
  EXPECT_FALSE(QFileInfo::exists(saved));
  EXPECT_TRUE(QFileInfo::exists(received));
  EXPECT_EQ(names(savedGIFs()), QStringList({"gif/o.gif"}));
  removeGIF(other);
  EXPECT_TRUE(QFileInfo::exists(other));
  EXPECT_TRUE(savedGIFs().isEmpty());
  EXPECT_EQ(stored(app::stored::kHiddenGIFs).size(), 2);
  removeGIF(other);
  EXPECT_EQ(stored(app::stored::kHiddenGIFs).size(), 2);
  // Saving the picture again lists the saved copy: saved GIFs are never hidden.
  EXPECT_TRUE(saveGIF(received));
  EXPECT_EQ(names(savedGIFs()), QStringList({"gif-saved/r.gif"}));
}

TEST_F(MediaLibraryTest, HiddenEntryEqualToAReceivedFileNameHidesIt) {
  put("gif", "legacy.gif", "x");
  put("gif-saved", "legacy.gif", "y");
  {
    auto settings = app::openUserSettings();
    storeTextList(*settings, app::stored::kHiddenGIFs, {"legacy.gif"});
  }
  EXPECT_EQ(names(savedGIFs()), QStringList({"gif-saved/legacy.gif"}));
}

TEST_F(MediaLibraryTest, SaveCopiesOnceAndRefusesANameCollision) {
  const QString source = put("gif", "cat.gif", "cat");
  EXPECT_TRUE(saveGIF(source));
  const QString copy = savedGIFFolder() + "/cat.gif";
  EXPECT_TRUE(QFileInfo::exists(copy));
  // Already saved: nothing more is copied.
  EXPECT_TRUE(saveGIF(put("gif", "cat-again.gif", "cat")));
  EXPECT_EQ(listMediaFolder(savedGIFFolder()).size(), 1);
  // Another picture under a taken name is refused; the saved file stays.
  const QString clash = put("sticker", "cat.gif", "a different cat");
  EXPECT_FALSE(saveGIF(clash));
  QFile f(copy);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "cat");
  EXPECT_FALSE(saveGIF(media::mediaRootFolder() + "/gif/none.gif"));
  // Stickers check their own folder only.
  EXPECT_TRUE(saveSticker(source));
  EXPECT_TRUE(QFileInfo::exists(savedStickerFolder() + "/cat.gif"));
}

TEST_F(MediaLibraryTest, SameNameInTwoFoldersKeepsTwoIdentities) {
  // A cache keyed by bare names would hand the second file the first one's
  // identity, and with it the first one's caption and hidden state.
  const QString a = put("gif", "same.gif", "first");
  const QString b = put("sticker", "same.gif", "second");
  setMediaCaption("first one", a);
  EXPECT_NE(mediaIdentity(a), mediaIdentity(b));
  EXPECT_EQ(mediaCaption(b), "");
  put("gif", "same.gif", "second", 30);  // rewritten in place: hashed again
  EXPECT_EQ(mediaIdentity(a), mediaIdentity(b));
}

TEST_F(MediaLibraryTest, OnlyFilesBelowTheMediaFolderAreCached) {
  const QString inside = put("gif", "in.gif", "in");
  const QString sibling = QFileInfo(media::mediaRootFolder()).absolutePath() + "/Media2";
  QDir().mkpath(sibling);
  QFile out(sibling + "/out.gif");
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("out");
  out.close();
  EXPECT_EQ(mediaIdentity(out.fileName()).size(), 32);
  EXPECT_TRUE(storedMap(app::stored::kMediaIdentities).isEmpty());
  mediaIdentity(inside);
  const auto cache = storedMap(app::stored::kMediaIdentities);
  ASSERT_EQ(cache.size(), 1);
  EXPECT_TRUE(cache.firstKey().startsWith("gif/in.gif|2|")) << cache.firstKey().toStdString();
  // A link out of the media folder is judged by where it leads.
  QFile::link(out.fileName(), media::mediaDirectory("gif") + "/link.gif");
  mediaIdentity(media::mediaDirectory("gif") + "/link.gif");
  EXPECT_EQ(storedMap(app::stored::kMediaIdentities).size(), 1);
  QDir(sibling).removeRecursively();
}

TEST_F(MediaLibraryTest, PruningKeepsOnlyListedFiles) {
  const QString a = put("gif", "a.gif", "a");
  const QString b = put("sticker", "b.png", "b");
  mediaIdentity(a);
  mediaIdentity(b);
  pruneMediaIdentities({b});
  EXPECT_EQ(storedMap(app::stored::kMediaIdentities).size(), 1);
  pruneMediaIdentities({});
  auto settings = app::openUserSettings();
  EXPECT_TRUE(settings->contains(app::stored::kMediaIdentities.key));
  EXPECT_TRUE(storedTextMap(*settings, app::stored::kMediaIdentities).isEmpty());
}

TEST_F(MediaLibraryTest, CaptionsFollowThePictureAndTrim) {
  const QString received = put("gif", "r.gif", "pic");
  const QString saved = put("gif-saved", "s.gif", "pic");
  {
    auto settings = app::openUserSettings();
    storeTextMap(*settings, app::stored::kMediaCaptions, {{"r.gif", "old name caption"}});
  }
  EXPECT_EQ(mediaCaption(received), "old name caption");
  setMediaCaption("  Black cat \n", received);
  EXPECT_EQ(mediaCaption(saved), "Black cat");
  EXPECT_FALSE(storedMap(app::stored::kMediaCaptions).contains("r.gif"));
  ensureMediaCaption(saved);  // an existing caption stays
  EXPECT_EQ(mediaCaption(saved), "Black cat");
  setMediaCaption(" \n\t", saved);
  EXPECT_EQ(mediaCaption(received), "");
  EXPECT_TRUE(storedMap(app::stored::kMediaCaptions).isEmpty());
  const QString named = put("gif", "funny_cat-dance2.gif", "funny");
  ensureMediaCaption(named);
  EXPECT_EQ(mediaCaption(named), "funny cat");
}

TEST_F(MediaLibraryTest, ValuesOfAnotherShapeReadAsEmpty) {
  {
    auto settings = app::openUserSettings();
    settings->setValue(app::stored::kMediaCaptions.name(), QVariantMap{{"a", "text"}, {"b", 3}});
    settings->setValue(app::stored::kHiddenGIFs.name(), QVariantList{"x", 4});
    settings->setValue(app::stored::kMediaIdentities.name(), 17);
  }
  reloadMediaIdentityCache();
  const QString path = put("gif", "x.gif", "x");
  EXPECT_EQ(mediaCaption(path), "");
  EXPECT_EQ(names(savedGIFs()), QStringList({"gif/x.gif"}));
  setMediaCaption("new", path);
  EXPECT_EQ(storedMap(app::stored::kMediaCaptions).size(), 1);
  EXPECT_EQ(storedMap(app::stored::kMediaIdentities).size(), 1);
}

TEST(MediaCaptionFromFileName, DerivesWordsFromTheStem) {
  struct Case {
    const char* stem;
    const char* caption;
  };
  constexpr std::array cases{
      Case{"funny_cat-dance2", "funny cat"},
      Case{"a-b-cd", ""},
      Case{"single", ""},
      Case{"Happy  Birthday!!", "happy birthday"},
      Case{"3e1b2c4d-5f60-4a7b-8c9d-0e1f2a3b4c5d", ""},
      Case{"00000000-0000-0000-0000-000000000000", ""},
      Case{"Ça_va élan", "ça va élan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stem);
    EXPECT_EQ(captionFromFileName(QString::fromUtf8(c.stem)), QString::fromUtf8(c.caption));
  }
}

TEST_F(MediaLibraryTest, FilterTrimsSpacesAndMatchesStemOrCaption) {
  const QString cat = put("gif", "cat.gif", "1");
  const QString concat = put("gif", "Concatenate.gif", "2");
  const QString captioned = put("gif", "x.gif", "3");
  const QString dog = put("gif", "dog.gif", "4");
  const QString dotted = put("gif", "ca.t.gif", "5");
  setMediaCaption("Black cat", captioned);
  const QStringList all{cat, concat, captioned, dog, dotted};
  struct Case {
    const char* query;
    QStringList expected;
  };
  const std::array cases{
      Case{"  CAT \t", {cat, concat, captioned}},
      Case{"", all},
      Case{" \t ", all},
      Case{"gif", {}},  // the extension is no part of the stem
      Case{"ca.t", {dotted}},
      Case{"cat\n", {}},  // newlines are not trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(filterMedia(all, c.query), c.expected);
  }
}

}  // namespace
}  // namespace kandro::library
