#include "share-extension/share_outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kandro::share {
namespace {

using Kind = ShareOutbox::Item::Kind;

class ShareOutboxTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir(*ShareOutbox::rootPath()).removeRecursively(); }

  static QString outbox() { return *ShareOutbox::rootPath() + "/outbox"; }

  // A committed entry folder `name` holding `json` as its "entry.json".
  static QString putEntry(const QString& name, const QByteArray& json) {
    const QString path = outbox() + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path));
    QFile file(path + "/entry.json");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    return path;
  }

  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
};

TEST_F(ShareOutboxTest, ReadingWithoutAnOutboxGivesNothingAndCreatesNothing) {
  EXPECT_TRUE(ShareOutbox::readEntries().empty());
  EXPECT_TRUE(ShareOutbox::readTargets().empty());
  EXPECT_FALSE(QFileInfo::exists(*ShareOutbox::rootPath()));
}

TEST_F(ShareOutboxTest, FirstEntryCreatesTheOwnerOnlyFoldersAndCommitPublishesIt) {
  ShareOutbox::Failure failure;
  const auto staged = ShareOutbox::newEntryDirectory(&failure);
  ASSERT_TRUE(staged);
  const QString name = QFileInfo(*staged).fileName();
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.partial$")
                  .match(name)
                  .hasMatch())
      << name.toStdString();
  for (const QString& folder : {*ShareOutbox::rootPath(), outbox()}) {
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
  }
  // Staged entries are never read.
  EXPECT_TRUE(ShareOutbox::readEntries().empty());

  const ShareOutbox::Entry entry{"bob", {{Kind::text, std::nullopt, "hi"}}, 12.5};
  ASSERT_TRUE(ShareOutbox::commit(entry, *staged, &failure)) << failure.text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(*staged));
  const auto entries = ShareOutbox::readEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, staged->chopped(8));
  EXPECT_EQ(entries[0].second, entry);

  // A second share takes a folder of its own.
  const auto second = ShareOutbox::newEntryDirectory(&failure);
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *staged);
}

TEST_F(ShareOutboxTest, CommitNeverReplacesAnEntryAndWithoutSuffixOnlyWrites) {
  ShareOutbox::Failure failure;
  const auto staged = ShareOutbox::newEntryDirectory(&failure);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(QDir().mkdir(staged->chopped(8)));
  const ShareOutbox::Entry entry{"bob", {{Kind::text, std::nullopt, "hi"}}, 1};
  EXPECT_FALSE(ShareOutbox::commit(entry, *staged, &failure));
  EXPECT_EQ(failure.code, EEXIST);
  EXPECT_TRUE(QFileInfo::exists(*staged + "/entry.json"));

  const QString plain = outbox() + "/plain";
  ASSERT_TRUE(QDir().mkpath(plain));
  EXPECT_TRUE(ShareOutbox::commit(entry, plain, &failure));
  EXPECT_TRUE(QFileInfo::exists(plain + "/entry.json"));

  ShareOutbox::discard(plain);
  EXPECT_FALSE(QFileInfo::exists(plain));
  ShareOutbox::discard(plain);  // already gone: nothing happens
}

TEST_F(ShareOutboxTest, EntryDocumentKeepsItsMemberOrderAndLeavesAbsentFieldsOut) {
  const ShareOutbox::Entry entry{
      "bob", {{Kind::file, "a \"b\".png", std::nullopt}, {Kind::text, std::nullopt, "hi\n"}}, 0};
  EXPECT_EQ(ShareOutbox::encodeEntry(entry),
            R"({"peerId":"bob","items":[{"kind":"file","file":"a \"b\".png"},)"
            R"({"kind":"text","text":"hi\n"}],"createdAt":0})");
  EXPECT_EQ(ShareOutbox::decodeEntry(ShareOutbox::encodeEntry(entry)), entry);
  const auto withNull = ShareOutbox::decodeEntry(
      R"({"createdAt":3.25,"extra":1,"items":[{"kind":"file","file":null,"text":"t"}],"peerId":"p"})");
  ASSERT_TRUE(withNull);
  EXPECT_EQ(withNull->items[0], (ShareOutbox::Item{Kind::file, std::nullopt, "t"}));
  EXPECT_EQ(withNull->createdAt, 3.25);
}

TEST_F(ShareOutboxTest, StagedFoldersGoAfterOneDayAndUnreadableEntriesStay) {
  ShareOutbox::Failure failure;
  const auto staged = ShareOutbox::newEntryDirectory(&failure);
  ASSERT_TRUE(staged);
  writeFile(*staged + "/photo.png", "x");
  const double born = *ShareOutbox::stagedCreationTime(*staged);
  EXPECT_TRUE(ShareOutbox::readEntries([&] { return born + 86400; }).empty());
  EXPECT_TRUE(QFileInfo::exists(*staged));
  EXPECT_TRUE(ShareOutbox::readEntries([&] { return born + 86401; }).empty());
  EXPECT_FALSE(QFileInfo::exists(*staged));

  struct Case {
    const char* name;
    QByteArray json;
  };
  const Case unreadable[] = {
      {"invalid JSON", "{"},
      {"date string", R"({"peerId":"p","items":[],"createdAt":"2026-12-18T10:00:00Z"})"},
      {"kind link", R"({"peerId":"p","items":[{"kind":"link","text":"x"}],"createdAt":1})"},
      {"no peer", R"({"items":[],"createdAt":1})"},
      {"file leaves its folder",
       R"({"peerId":"p","items":[{"kind":"file","file":"../x"}],"createdAt":1})"},
      {"file is a path", R"({"peerId":"p","items":[{"kind":"file","file":"a/b"}],"createdAt":1})"},
      {"file is dot dot", R"({"peerId":"p","items":[{"kind":"file","file":".."}],"createdAt":1})"},
      {"file not a string", R"({"peerId":"p","items":[{"kind":"file","file":7}],"createdAt":1})"},
      // Qt alone reads a thousand levels; no entry nests past a few.
      {"nested past the reader's depth", R"({"peerId":"p","items":[],"createdAt":1,"extra":)" +
                                             QByteArray(1000, '[') + QByteArray(1000, ']') + "}"},
  };
  QStringList kept;
  for (const Case& c : unreadable) kept << putEntry(c.name, c.json);
  ASSERT_TRUE(QDir().mkpath(outbox() + "/no document"));
  kept << outbox() + "/no document";
  writeFile(outbox() + "/.hidden", "{}");
  kept << outbox() + "/.hidden";
  EXPECT_TRUE(ShareOutbox::readEntries().empty());
  for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// Any process of the user can write the outbox: links and special files
// where entries belong are neither read nor followed, and removing an
// abandoned staged name never reaches what it points to.
TEST_F(ShareOutboxTest, LinksAndSpecialFilesInTheOutboxAreNotFollowed) {
  const QByteArray valid = R"({"peerId":"p","items":[],"createdAt":1})";
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  writeFile(elsewhere.filePath("entry.json"), valid);
  writeFile(elsewhere.filePath("keep.txt"), "mine");
  ASSERT_TRUE(QDir().mkpath(outbox()));

  // An entry that is a link to a folder holding a valid document.
  ASSERT_TRUE(QFile::link(elsewhere.path(), outbox() + "/linked folder"));
  // A real entry whose document is a link to that document.
  ASSERT_TRUE(QDir().mkpath(outbox() + "/linked document"));
  ASSERT_TRUE(
      QFile::link(elsewhere.filePath("entry.json"), outbox() + "/linked document/entry.json"));
  // A real entry whose document is a pipe: reading it would block for ever.
  ASSERT_TRUE(QDir().mkpath(outbox() + "/pipe document"));
  ASSERT_EQ(mkfifo(QFile::encodeName(outbox() + "/pipe document/entry.json").constData(), 0600), 0);
  EXPECT_TRUE(ShareOutbox::readEntries().empty());
  for (const char* name : {"linked folder", "linked document", "pipe document"}) {
    EXPECT_TRUE(QFileInfo::exists(outbox() + "/" + name)) << name;
  }

  // An abandoned staged name that is a link to a folder: the link goes, the
  // folder and its files stay.
  const QString stagedLink = outbox() + "/0A0A0A0A-0000-0000-0000-000000000000.partial";
  ASSERT_TRUE(QFile::link(elsewhere.path(), stagedLink));
  const auto born = ShareOutbox::stagedCreationTime(stagedLink);
  ASSERT_TRUE(born);
  EXPECT_TRUE(ShareOutbox::readEntries([&] { return *born + 86401; }).empty());
  EXPECT_FALSE(QFileInfo(stagedLink).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("entry.json")));
}

TEST_F(ShareOutboxTest, EntriesComeOldestFirstAndEqualTimesKeepListingOrder) {
  const char* entry = R"({"peerId":"%1","items":[],"createdAt":%2})";
  putEntry("late", QString(entry).arg("late").arg(20).toUtf8());
  for (const char* name : {"e1", "e2", "e3", "e4"}) {
    putEntry(name, QString(entry).arg(name).arg(10).toUtf8());
  }
  putEntry("early", QString(entry).arg("early").arg(-5.5).toUtf8());
  QStringList expected{"early"};
  for (const QString& name :
       QDir(outbox()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    if (name.startsWith('e') && name != "early") expected << name;
  }
  expected << "late";
  QStringList read;
  for (const auto& [path, e] : ShareOutbox::readEntries()) read << e.peerId;
  EXPECT_EQ(read, expected);
}

TEST_F(ShareOutboxTest, TargetsRoundTripAndAnyFaultReadsAsEmpty) {
  const std::vector<ShareOutbox::Target> targets{{"bob", "Bob"}, {"g1", "Team \"x\""}};
  ShareOutbox::writeTargets(targets);
  EXPECT_EQ(ShareOutbox::readTargets(), targets);
  QFile file(*ShareOutbox::rootPath() + "/targets.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(),
            R"([{"peerId":"bob","title":"Bob"},{"peerId":"g1","title":"Team \"x\""}])");
  file.close();

  ShareOutbox::writeTargets({});
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "[]");
  file.close();

  for (const QByteArray& json : {QByteArray(R"([{"peerId":"bob","title":"Bob"},{"peerId":"x"}])"),
                                 QByteArray("{}"), QByteArray("[")}) {
    writeFile(file.fileName(), json);
    EXPECT_TRUE(ShareOutbox::readTargets().empty()) << json.toStdString();
  }
}

}  // namespace
}  // namespace kandro::share
