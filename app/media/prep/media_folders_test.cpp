// Media folders, the private temporary folder and retention settings, on
// real folders inside the test's private home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <array>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/platform/app_paths.h"

namespace kandro::media {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MediaFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(mediaRootFolder()).removeRecursively();
    QDir(downloadsFolder()).removeRecursively();
    QDir(privateTempFolder()).removeRecursively();
    app::openUserSettings()->clear();
  }
};

TEST_F(MediaFoldersTest, MoveIntoMediaFolder) {
  const QString mov = newPrivateTempPath("MOV");
  writeFile(mov, "new");
  writeFile(mediaDirectory("video") + "/clip.MOV", "old");
  const QString moved = moveIntoMediaFolder(mov, "video", "clip");
  EXPECT_EQ(moved, mediaRootFolder() + "/video/clip.MOV");
  EXPECT_EQ(readFile(moved), "new");
  EXPECT_FALSE(QFileInfo::exists(mov));

  const QString bare = newPrivateTempPath("");
  writeFile(bare, "x");
  EXPECT_EQ(moveIntoMediaFolder(bare, "voice", "note"), mediaRootFolder() + "/voice/note");

  // Already inside, or missing: returned as given, nothing moves.
  EXPECT_EQ(moveIntoMediaFolder(moved, "photo", "other"), moved);
  EXPECT_TRUE(QFileInfo::exists(moved));
  const QString missing = newPrivateTempPath("jpg");
  EXPECT_EQ(moveIntoMediaFolder(missing, "photo", "p"), missing);
  EXPECT_FALSE(QFileInfo::exists(mediaRootFolder() + "/photo/p.jpg"));
}

// A received file in the downloads folder is the user's (0644 there); moved
// or copied into the media folder it is the owner's alone, and a copy
// leaves the user's own file as it was.
TEST_F(MediaFoldersTest, FilesTakenIntoTheMediaFolderAreTheOwnersAlone) {
  const auto mode = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  const QString received = downloadsFolder() + "/photo.jpg";
  const QString mine = downloadsFolder() + "/mine.jpg";
  for (const QString& path : {received, mine}) {
    writeFile(path, "jpg");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
  }
  const QString moved = moveIntoMediaFolder(received, "photo", "p1");
  ASSERT_EQ(moved, mediaRootFolder() + "/photo/p1.jpg");
  EXPECT_EQ(mode(moved), 0600u);
  const QString copied = copyIntoMediaFolder(mine, "photo", "p2");
  ASSERT_EQ(copied, mediaRootFolder() + "/photo/p2.jpg");
  EXPECT_EQ(readFile(copied), "jpg");
  EXPECT_EQ(mode(copied), 0600u);
  EXPECT_EQ(mode(mine), 0644u);
}

// Every file below `root`, relative to it, sorted.
QStringList listing(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

TEST_F(MediaFoldersTest, PeerNamesNeverLeaveTheMediaFolder) {
  struct Case {
    const char* label;
    const char* type;
    const char* fileId;
  };
  const std::array<Case, 9> hostile{{
      {"climbing id", "photo", "../../x.sh"},
      {"id with a slash", "photo", "a/b"},
      {"parent id", "photo", ".."},
      {"climbing type", "../photo", "f1"},
      {"id that climbs out", "video", "../../evil"},
      {"unknown type", "documents", "f1"},
      {"empty id", "photo", ""},
      {"id of 65 characters", "photo",
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"id with a dot", "gif", "f1.sh"},
  }};
  // The whole private home: the media folder, the downloads folder and the
  // temporary folder all lie below it.
  const QString home = QDir::homePath();
  for (const Case& c : hostile) {
    SCOPED_TRACE(c.label);
    const QString source = newPrivateTempPath("jpg");
    writeFile(source, "peer bytes");
    const QStringList before = listing(home);
    EXPECT_EQ(moveIntoMediaFolder(source, c.type, c.fileId), source);
    EXPECT_EQ(listing(home), before);
    EXPECT_EQ(readFile(source), "peer bytes");
  }

  // A kind folder that is a link to somewhere else is not written through.
  QDir(mediaRootFolder()).removeRecursively();
  const QString outside = QDir::homePath() + "/outside";
  QDir().mkpath(outside);
  QDir().mkpath(mediaRootFolder());
  ASSERT_TRUE(QFile::link(outside, mediaRootFolder() + "/sticker"));
  const QString source = newPrivateTempPath("webp");
  writeFile(source, "s");
  EXPECT_EQ(moveIntoMediaFolder(source, "sticker", "s1"), source);
  EXPECT_TRUE(QDir(outside).isEmpty());
  ASSERT_TRUE(QFile::remove(mediaRootFolder() + "/sticker"));

  // Each allowed kind with the longest allowed id is taken.
  const std::string longest(64, 'Z');
  for (const char* kind : kMediaKinds) {
    SCOPED_TRACE(kind);
    const QString file = newPrivateTempPath("bin");
    writeFile(file, "ok");
    const QString id = QString::fromStdString(longest.substr(0, 60)) + "_-9";
    EXPECT_EQ(moveIntoMediaFolder(file, kind, id),
              mediaRootFolder() + "/" + kind + "/" + id + ".bin");
  }
  EXPECT_TRUE(isSafeFileIdPart(longest));
  EXPECT_FALSE(isMediaKind("Photo"));
}

TEST_F(MediaFoldersTest, StoredPathsFindTheirFileUnderTheCurrentFolders) {
  writeFile(mediaRootFolder() + "/photo/a.jpg", "a");
  writeFile(downloadsFolder() + "/sent/peer/doc.pdf", "d");
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<QString> media;
    std::optional<QString> downloads;
  };
  const std::string media = mediaRootFolder().toStdString();
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"existing", media + "/photo/a.jpg", mediaRootFolder() + "/photo/a.jpg", std::nullopt},
      {"older container", "/old/home/Library/Media/photo/a.jpg", mediaRootFolder() + "/photo/a.jpg",
       std::nullopt},
      {"two /Media/", "/x/Media/y/Media/photo/a.jpg", mediaRootFolder() + "/photo/a.jpg",
       std::nullopt},
      {"gone", "/old/Media/photo/b.jpg", std::nullopt, std::nullopt},
      {"no marker", "/old/photo/a.jpg", std::nullopt, std::nullopt},
      {"downloads", "/old/Documents/kandro-downloads/sent/peer/doc.pdf", std::nullopt,
       downloadsFolder() + "/sent/peer/doc.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = resolveMediaPath(c.stored);
    auto d = downloadsCopyURL(c.stored);
    EXPECT_EQ(m ? std::optional<QString>(QString::fromStdString(*m)) : std::nullopt, c.media);
    if (std::string(c.name) != "existing") {
      EXPECT_EQ(d ? std::optional<QString>(QString::fromStdString(*d)) : std::nullopt, c.downloads);
    }
  }
}

TEST_F(MediaFoldersTest, FolderTestsCompareWholeComponents) {
  const QString root = mediaRootFolder();
  writeFile(root + "/photo/a.jpg", "a");
  writeFile(root + "x/photo/a.jpg", "lookalike");
  QFile::link(root + "/photo", QFileInfo(root).absolutePath() + "/link-to-photo");
  struct Case {
    QString path;
    bool inside;
  };
  const Case cases[] = {
      {root + "/photo/a.jpg", true},
      {root + "/photo/../photo/a.jpg", true},
      {QFileInfo(root).absolutePath() + "/link-to-photo/a.jpg", true},
      {root + "x/photo/a.jpg", false},
      {root + "/../Mediax/a.jpg", false},
      {root, false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(isInsideMediaFolder(c.path), c.inside);
  }

  const QString temp = newPrivateTempPath("png");
  writeFile(temp, "t");
  const QString lookalike = privateTempFolder() + "x/keep.png";
  writeFile(lookalike, "k");
  removeIfTemporary(root + "/photo/a.jpg");
  removeIfTemporary(lookalike);
  removeIfTemporary(temp);
  EXPECT_TRUE(QFileInfo::exists(root + "/photo/a.jpg"));
  EXPECT_TRUE(QFileInfo::exists(lookalike));
  EXPECT_FALSE(QFileInfo::exists(temp));
  QDir(privateTempFolder() + "x").removeRecursively();
  QDir(root + "x").removeRecursively();
}

TEST_F(MediaFoldersTest, PrivateTempFolderIsOwnerOnlyAndSweptByAge) {
  const QString folder = privateTempFolder();
  ASSERT_FALSE(folder.isEmpty());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const QString path = newPrivateTempPath("jpg");
  EXPECT_TRUE(QFileInfo(path).fileName().contains(
      QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$")));

  // A folder left open to others is closed again.
  ::chmod(QFile::encodeName(folder).constData(), 0777);
  ASSERT_EQ(privateTempFolder(), folder);
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const QString old = newPrivateTempPath("png");
  const QString fresh = newPrivateTempPath("png");
  writeFile(old, "o");
  writeFile(fresh, "f");
  struct utimbuf times {
    0, 0
  };
  ASSERT_EQ(::utime(QFile::encodeName(old).constData(), &times), 0);
  sweepPrivateTempFolder(std::chrono::hours(24));
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(fresh));
}

TEST_F(MediaFoldersTest, CopyToSentDownloads) {
  const QString source = newPrivateTempPath("pdf");
  writeFile(source, "new");
  writeFile(downloadsFolder() + "/sent/peer/doc.pdf", "old");
  auto copy = copyToSentDownloads(source, "peer", "doc.pdf");
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, downloadsFolder() + "/sent/peer/doc.pdf");
  EXPECT_EQ(readFile(*copy), "new");
  EXPECT_TRUE(QFileInfo::exists(source));

  for (const auto& [folder, name] :
       std::initializer_list<std::pair<QString, QString>>{{"peer", "../../escape.pdf"},
                                                          {"..", "doc.pdf"},
                                                          {"a/b", "doc.pdf"},
                                                          {"peer", ""},
                                                          {"peer", ".."}}) {
    SCOPED_TRACE((folder + " " + name).toStdString());
    EXPECT_FALSE(copyToSentDownloads(source, folder, name));
  }
  EXPECT_FALSE(QFileInfo::exists(downloadsFolder() + "/escape.pdf"));
  // A failed copy keeps the old file.
  EXPECT_FALSE(copyToSentDownloads(source + ".missing", "peer", "doc.pdf"));
  EXPECT_EQ(readFile(*copy), "new");
}

TEST_F(MediaFoldersTest, KeepDaysAndUsage) {
  struct Case {
    const char* name;
    std::optional<QVariant> stored;
    int days;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 90}, {"week", 7, 7},       {"forever", 0, 0},
      {"negative", -1, -1},         {"text", "soon", 90}, {"number text", "30", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = app::openUserSettings();
    settings->remove("mediaKeepDays");
    if (c.stored) settings->setValue("mediaKeepDays", *c.stored);
    settings->sync();
    EXPECT_EQ(mediaKeepDays(), c.days);
  }

  const auto empty = mediaUsageByKind();
  ASSERT_EQ(empty.size(), 6u);
  for (const auto& [kind, bytes] : empty) EXPECT_EQ(bytes, 0) << kind;
  EXPECT_EQ(downloadsUsage(), 0);
  EXPECT_FALSE(QFileInfo::exists(mediaRootFolder() + "/photo"));

  writeFile(mediaRootFolder() + "/photo/a.jpg", QByteArray(10, 'a'));
  writeFile(mediaRootFolder() + "/photo/b.jpg", QByteArray(5, 'b'));
  writeFile(mediaRootFolder() + "/photo/sub/c.jpg", QByteArray(100, 'c'));
  writeFile(mediaRootFolder() + "/gif-saved/d.gif", QByteArray(7, 'd'));
  writeFile(downloadsFolder() + "/top.txt", QByteArray(3, 't'));
  writeFile(downloadsFolder() + "/sent/peer/x.bin", QByteArray(4, 'x'));
  QFile::link(downloadsFolder() + "/top.txt", downloadsFolder() + "/link.txt");
  const auto usage = mediaUsageByKind();
  EXPECT_EQ(usage.at("photo"), 15);
  EXPECT_EQ(usage.at("gif"), 0);
  EXPECT_EQ(usage.count("gif-saved"), 0u);
  EXPECT_EQ(downloadsUsage(), 7);
}

}  // namespace
}  // namespace kandro::media
