// The draft files of one chat screen: the room of ten, picked, chosen and
// pasted files, removing, moving and discarding, and what the views get.
#include "app/chat/detail/post_draft.h"

#include <array>

#include <QVariantMap>

#include "app/chat/detail/draft_test_support.h"

namespace kandro::chat::testing {
namespace {

class PostDraftTest : public DraftFilesTest {
 protected:
  // `count` pictures p0.png, p1.png, ... picked by the user.
  QStringList pictures(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << picture(QString("pick/p%1.png").arg(i));
    return out;
  }

  // A draft holding `count` pictures.
  PostDraft draftOf(int count) {
    PostDraft draft;
    draft.addChosenFiles(pictures(count));
    EXPECT_EQ(draft.size(), count);
    return draft;
  }

  // The bytes of each entry's file, in draft order.
  static QList<QByteArray> contents(const PostDraft& draft) {
    QList<QByteArray> out;
    for (const media::PostDraftFile& file : draft.files()) {
      QFile f(file.url);
      out << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
  }

  static QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

TEST_F(PostDraftTest, PickedItemsFillTheRoomAndAFailedOneLeavesItsPlace) {
  struct Case {
    const char* name;
    int inDraft;
    int picked;
    int missing;  // index of a picked file that is gone, or -1
    int expectedSize;
    int expectedFailures;
  };
  constexpr std::array kCases{
      Case{"twelve into an empty draft", 0, 12, -1, 10, 0},
      Case{"a failed one is replaced by the eleventh", 0, 12, 3, 10, 1},
      Case{"eight and five", 8, 5, -1, 10, 0},
      Case{"a full draft takes nothing", 10, 3, -1, 10, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    activityLog_.panel().clear();
    PostDraft draft = draftOf(c.inDraft);
    QStringList picked;
    for (int i = 0; i < c.picked; ++i) {
      picked << (i == c.missing ? dir_.path() + "/gone.png"
                                : write(QString("items/%1.png").arg(i), QByteArray::number(i)));
    }
    draft.addPickedItems(picked);
    ASSERT_EQ(draft.size(), c.expectedSize);
    EXPECT_EQ(logMessages().count("✗ failed to load picked media item"), c.expectedFailures);
    // The picked ones follow the draft's own entries in pick order.
    QList<QByteArray> expected;
    for (int i = 0; i < c.picked && expected.size() < c.expectedSize - c.inDraft; ++i) {
      if (i != c.missing) expected << QByteArray::number(i);
    }
    EXPECT_EQ(contents(draft).mid(c.inDraft), expected);
    draft.discard();
  }
}

TEST_F(PostDraftTest, ChosenFilesTakeOnlyTheRoomLeft) {
  PostDraft draft = draftOf(8);
  const QStringList chosen = {write("c/0.png", "0"), write("c/1.png", "1"), write("c/2.png", "2"),
                              write("c/3.png", "3"), write("c/4.png", "4")};
  draft.addChosenFiles(chosen);
  ASSERT_EQ(draft.size(), 10);
  EXPECT_EQ(contents(draft).mid(8), (QList<QByteArray>{"0", "1"}));
  // Every entry is a copy with a fresh name; the user's files stay.
  for (const media::PostDraftFile& file : draft.files()) {
    EXPECT_EQ(QFileInfo(file.url).path(), media::privateTempFolder());
    EXPECT_FALSE(chosen.contains(file.url));
  }
  EXPECT_EQ(temporaryEntries().size(), 10);
  draft.addChosenFiles(chosen);
  EXPECT_EQ(draft.size(), 10);
  EXPECT_EQ(temporaryEntries().size(), 10);
}

TEST_F(PostDraftTest, PastedFilesAreLoggedAndTheFirstThatDoesNotFitIsDeleted) {
  PostDraft draft = draftOf(8);
  const QString a = temporaryCopy(write("paste/a.png", "aa"));
  const QString b = temporaryCopy(write("paste/clip.mov", "bbb"));
  const QString c = temporaryCopy(write("paste/c.png", "cccc"));
  const QString d = temporaryCopy(write("paste/d.png", "d"));
  draft.addPastedFiles({a, b, c, d});
  ASSERT_EQ(draft.size(), 10);
  EXPECT_EQ(draft.files()[8].url, a);
  EXPECT_EQ(draft.files()[9].url, b);
  EXPECT_FALSE(draft.files()[8].isVideo);
  EXPECT_TRUE(draft.files()[9].isVideo);
  EXPECT_EQ(logMessages(),
            (QStringList{"pasted file.png: 2 B", "pasted file.mov: 3 B", "pasted file.png: 4 B"}));
  EXPECT_FALSE(QFileInfo::exists(c));
  // The paste ended at the file that did not fit.
  EXPECT_TRUE(QFileInfo::exists(d));
}

TEST_F(PostDraftTest, PastedFileKinds) {
  struct Case {
    const char* name;
    bool isVideo;
  };
  constexpr std::array kCases{
      Case{"clip.mov", true}, Case{"clip.MP4", true},   Case{"shot.png", false},
      Case{"README", false},  Case{"notes.txt", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PostDraft draft;
    draft.addPastedFiles({write(QString("kinds/") + c.name, "x")});
    ASSERT_EQ(draft.size(), 1);
    EXPECT_EQ(draft.files()[0].isVideo, c.isVideo);
  }
}

TEST_F(PostDraftTest, AnUnreadableSizeIsLoggedAsMinusOneAndStillAdded) {
  PostDraft draft;
  draft.addPastedFiles({dir_.path() + "/vanished.jpg"});
  EXPECT_EQ(draft.size(), 1);
  EXPECT_EQ(logMessages(), QStringList{"pasted file.jpg: -1 B"});
}

TEST_F(PostDraftTest, RemovingDeletesTheTemporaryFileAndOriginalOnly) {
  PostDraft draft = draftOf(3);
  std::vector<media::PostDraftFile> files = draft.take();
  const QString temporaryOriginal = temporaryCopy(picture("orig/t.png"));
  const QString ownOriginal = picture("orig/own.png");
  files[0].original = temporaryOriginal;
  files[2].original = ownOriginal;
  draft.append(files);

  const QString firstUrl = files[0].url;
  EXPECT_TRUE(draft.removeAt(0));
  EXPECT_FALSE(QFileInfo::exists(firstUrl));
  EXPECT_FALSE(QFileInfo::exists(temporaryOriginal));
  ASSERT_EQ(draft.size(), 2);
  EXPECT_EQ(draft.files()[0], files[1]);
  EXPECT_EQ(draft.files()[1], files[2]);

  draft.remove(files[2]);
  EXPECT_FALSE(QFileInfo::exists(files[2].url));
  EXPECT_TRUE(QFileInfo::exists(ownOriginal));
  EXPECT_EQ(draft.size(), 1);
  EXPECT_FALSE(draft.removeAt(1));
  EXPECT_FALSE(draft.removeAt(-1));
}

TEST_F(PostDraftTest, MovingAndSpoilersKeepEveryEntry) {
  PostDraft draft = draftOf(4);
  const std::vector<media::PostDraftFile> before = draft.files();
  struct Case {
    int from;
    int to;
    std::array<int, 4> order;
  };
  constexpr std::array kCases{
      Case{0, 3, {1, 2, 3, 0}},
      Case{3, 0, {0, 1, 2, 3}},
      Case{2, 1, {0, 2, 1, 3}},
      Case{1, 2, {0, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.from << " to " << c.to);
    EXPECT_TRUE(draft.move(c.from, c.to));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(draft.files()[i].id, before[c.order[i]].id);
  }
  EXPECT_FALSE(draft.move(0, 4));
  EXPECT_FALSE(draft.move(-1, 0));

  EXPECT_TRUE(draft.toggleSpoiler(1));
  EXPECT_TRUE(draft.files()[1].spoiler);
  EXPECT_FALSE(draft.files()[0].spoiler);
  EXPECT_TRUE(draft.toggleSpoiler(1));
  EXPECT_FALSE(draft.files()[1].spoiler);
  EXPECT_FALSE(draft.toggleSpoiler(4));
}

TEST_F(PostDraftTest, DiscardingEmptiesTheFolderAndTakingDeletesNothing) {
  PostDraft draft = draftOf(3);
  std::vector<media::PostDraftFile> files = draft.take();
  EXPECT_TRUE(draft.empty());
  EXPECT_EQ(temporaryEntries().size(), 3);
  files[1].original = temporaryCopy(picture("orig/x.png"));
  draft.append(files);
  EXPECT_EQ(temporaryEntries().size(), 4);
  draft.discard();
  EXPECT_TRUE(draft.empty());
  EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(PostDraftTest, TheViewsGetCropAndThumbnailSources) {
  PostDraft draft = draftOf(1);
  std::vector<media::PostDraftFile> files = draft.take();
  media::PostDraftFile video = files[0];
  video.id = QUuid::createUuid();
  video.isVideo = true;
  media::PostDraftFile lostOriginal = files[0];
  lostOriginal.id = QUuid::createUuid();
  lostOriginal.original = dir_.path() + "/gone.png";
  media::PostDraftFile gone;
  gone.id = QUuid::createUuid();
  gone.url = dir_.path() + "/gone.png";
  gone.thumb = QByteArray("tiny");
  media::PostDraftFile bare = gone;
  bare.id = QUuid::createUuid();
  bare.thumb.reset();
  draft.append({files[0], video, lostOriginal, gone, bare});
  const QVariantList list = draft.toVariantList();
  ASSERT_EQ(list.size(), 5);
  struct Row {
    bool canCrop;
    const char* sourceStart;
  };
  constexpr std::array kRows{
      Row{true, "image://media/viewer/"},
      Row{false, "image://media/poster/"},
      Row{false, "image://media/viewer/"},
      Row{false, "image://media/thumb/"},
      Row{false, ""},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QVariantMap row = list[i].toMap();
    EXPECT_EQ(row["id"].toString(), draft.files()[i].id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(row["canCrop"].toBool(), kRows[i].canCrop);
    const QString source = row["source"].toString();
    if (*kRows[i].sourceStart == '\0') {
      EXPECT_TRUE(source.isEmpty());
    } else {
      EXPECT_TRUE(source.startsWith(kRows[i].sourceStart)) << source.toStdString();
    }
  }
  draft.take();
}

}  // namespace
}  // namespace kandro::chat::testing
