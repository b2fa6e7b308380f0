#include "app/client/e2ee_message_marks.h"

#include <sys/stat.h>

#include <array>
#include <thread>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "app/client/client_test_support.h"

namespace kandro::app {
namespace {

using testing_support::drainMainThread;

class E2EEMessageMarksTest : public testing::Test {
 protected:
  QString path() const { return dir.path() + "/" + E2EEMessageMarks::kFileName; }
  QByteArray fileBytes() const {
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  void writeFile(const QByteArray& bytes) const {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // How many `changed` signals `fn` causes, once the main thread ran them.
  template <typename F>
  int changesOf(E2EEMessageMarks& marks, F fn) {
    int n = 0;
    auto c = QObject::connect(&marks, &E2EEMessageMarks::changed, [&] { ++n; });
    fn();
    drainMainThread();
    QObject::disconnect(c);
    return n;
  }

  QTemporaryDir dir;
};

TEST_F(E2EEMessageMarksTest, SuspectIdsKeepTheNewest5000) {
  // A file of an earlier run with 4999 ids (m0 oldest); each change rewrites
  // the whole file, so the last few ids are the ones added here.
  QJsonArray held;
  for (int i = 0; i < 4999; ++i) held.append(QString("m%1").arg(i));
  const QByteArray earlier =
      QJsonDocument(QJsonObject{{"suspect", held}, {"waiting", QJsonObject()}}).toJson();
  struct Case {
    const char* name;
    int ids;  // in all, after the additions
    bool firstKept;
  };
  const std::array cases{Case{"exactly 5000", 5000, true}, Case{"one more", 5001, false},
                         Case{"two more", 5002, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(earlier);
    {
      E2EEMessageMarks marks(path());
      for (int i = 4999; i < c.ids; ++i) marks.markSuspect(QString("m%1").arg(i));
      EXPECT_EQ(marks.isSuspect("m0"), c.firstKept);
      EXPECT_EQ(marks.isSuspect("m1"), c.ids < 5002);
      EXPECT_TRUE(marks.isSuspect(QString("m%1").arg(c.ids - 1)));
    }
    E2EEMessageMarks reread(path());
    const std::vector<QString> ids = reread.suspectIds();
    ASSERT_EQ(ids.size(), 5000u);
    EXPECT_EQ(ids.front(), QString("m%1").arg(c.ids - 5000));  // oldest first
    EXPECT_EQ(ids.back(), QString("m%1").arg(c.ids - 1));
    EXPECT_EQ(reread.isSuspect("m0"), c.firstKept);
  }
}

TEST_F(E2EEMessageMarksTest, AnIdPushedOutCanComeBackAsTheNewest) {
  QJsonArray held;
  for (int i = 0; i < 5000; ++i) held.append(QString("m%1").arg(i));
  writeFile(QJsonDocument(QJsonObject{{"suspect", held}, {"waiting", QJsonObject()}}).toJson());
  E2EEMessageMarks marks(path());
  marks.markSuspect("m5000");
  EXPECT_FALSE(marks.isSuspect("m0"));
  marks.markSuspect("m0");
  EXPECT_TRUE(marks.isSuspect("m0"));
  EXPECT_FALSE(marks.isSuspect("m1"));
  EXPECT_EQ(marks.suspectIds().back(), "m0");
  EXPECT_EQ(marks.suspectIds().size(), 5000u);
}

TEST_F(E2EEMessageMarksTest, AKnownOrEmptySuspectIdChangesNothing) {
  E2EEMessageMarks marks(path());
  EXPECT_EQ(changesOf(marks, [&] { marks.markSuspect("a"); }), 1);
  const QByteArray before = fileBytes();
  EXPECT_EQ(changesOf(marks, [&] { marks.markSuspect("a"); }), 0);
  EXPECT_EQ(changesOf(marks, [&] { marks.markSuspect(""); }), 0);
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(marks.suspectIds(), std::vector<QString>{"a"});
}

TEST_F(E2EEMessageMarksTest, WaitingMarksLiveUntilTakenAndSurviveARestart) {
  {
    E2EEMessageMarks marks(path());
    EXPECT_TRUE(marks.recordWaiting("m1", true, QByteArray("\x00\x01held", 6)));
    EXPECT_FALSE(marks.recordWaiting("m1", false, "other"));  // the first one stays
    EXPECT_FALSE(marks.recordWaiting("", true, "x"));
    EXPECT_TRUE(marks.recordWaiting("m2", false, "second"));
    EXPECT_TRUE(marks.markLost("m2"));
  }
  E2EEMessageMarks marks(path());
  EXPECT_TRUE(marks.showsRow("m1"));
  EXPECT_FALSE(marks.isLost("m1"));  // no "lost" key
  EXPECT_FALSE(marks.showsRow("m2"));
  EXPECT_TRUE(marks.isLost("m2"));
  EXPECT_EQ(marks.waitingPayloads(), (QList<QByteArray>{QByteArray("\x00\x01held", 6), "second"}));

  const QJsonObject m1 = QJsonDocument::fromJson(fileBytes())["waiting"]["m1"].toObject();
  EXPECT_FALSE(m1.contains("lost"));

  std::optional<E2EEMessageMarks::Waiting> taken;
  EXPECT_EQ(changesOf(marks, [&] { taken = marks.takeWaiting("m1"); }), 1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->payload, QByteArray("\x00\x01held", 6));
  EXPECT_EQ(changesOf(marks, [&] { taken = marks.takeWaiting("m1"); }), 0);
  EXPECT_FALSE(taken);
  EXPECT_FALSE(E2EEMessageMarks(path()).isWaiting("m1"));
}

TEST_F(E2EEMessageMarksTest, MarkLostOnlyFlagsAWaitingMarkOnce) {
  E2EEMessageMarks marks(path());
  EXPECT_EQ(changesOf(marks, [&] { marks.recordWaiting("m1", true, "p"); }), 1);
  const QByteArray before = fileBytes();
  EXPECT_EQ(changesOf(marks, [&] { EXPECT_FALSE(marks.markLost("none")); }), 0);
  EXPECT_EQ(fileBytes(), before);
  EXPECT_EQ(changesOf(marks, [&] { EXPECT_TRUE(marks.markLost("m1")); }), 1);
  const QByteArray lost = fileBytes();
  EXPECT_EQ(changesOf(marks, [&] { EXPECT_FALSE(marks.markLost("m1")); }), 0);
  EXPECT_EQ(fileBytes(), lost);
}

TEST_F(E2EEMessageMarksTest, AFileThatDoesNotDecodeAsAWholeGivesEmptyMarks) {
  struct Case {
    const char* name;
    const char* json;
    bool decodes;
  };
  const std::array cases{
      Case{"valid, lost left out",
           R"({"suspect":["s1"],"waiting":{"m1":{"showsRow":true,"payload":"aGVsZA=="}}})", true},
      Case{
          "valid, lost false",
          R"({"suspect":["s1"],"waiting":{"m1":{"showsRow":true,"payload":"aGVsZA==","lost":false}}})",
          true},
      Case{"payload not base64",
           R"({"suspect":["s1"],"waiting":{"m1":{"showsRow":true,"payload":"a*GVsZA=="}}})", false},
      Case{"no suspect", R"({"waiting":{"m1":{"showsRow":true,"payload":"aGVsZA=="}}})", false},
      Case{"no waiting", R"({"suspect":["s1"]})", false},
      Case{"no showsRow", R"({"suspect":["s1"],"waiting":{"m1":{"payload":"aGVsZA=="}}})", false},
      Case{"no payload", R"({"suspect":["s1"],"waiting":{"m1":{"showsRow":true}}})", false},
      Case{"suspect id not text",
           R"({"suspect":[1],"waiting":{"m1":{"showsRow":true,"payload":"aGVsZA=="}}})", false},
      Case{"not JSON", "{\"suspect\":", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.json);
    E2EEMessageMarks marks(path());
    EXPECT_EQ(marks.isSuspect("s1"), c.decodes);
    EXPECT_EQ(marks.isWaiting("m1"), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(marks.waitingPayloads(), QList<QByteArray>{"held"});
      EXPECT_FALSE(marks.isLost("m1"));
    }
  }
  // The next change overwrites what could not be read.
  writeFile("garbage");
  E2EEMessageMarks marks(path());
  marks.markSuspect("fresh");
  EXPECT_EQ(E2EEMessageMarks(path()).suspectIds(), std::vector<QString>{"fresh"});
}

TEST_F(E2EEMessageMarksTest, TheFileIsOwnerOnlyAndWipeRemovesIt) {
  E2EEMessageMarks marks(path());
  EXPECT_EQ(changesOf(marks, [&] { marks.recordWaiting("m1", true, "p"); }), 1);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(changesOf(marks, [&] { marks.wipe(); }), 1);
  EXPECT_FALSE(QFile::exists(path()));
  EXPECT_FALSE(marks.isWaiting("m1"));
}

TEST_F(E2EEMessageMarksTest, ChangesFromOtherThreadsAreAnnouncedOnTheMainThread) {
  E2EEMessageMarks marks(path());
  std::vector<bool> onMain;
  QObject::connect(&marks, &E2EEMessageMarks::changed,
                   [&] { onMain.push_back(QThread::currentThread() == marks.thread()); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&marks, t] {
      for (int i = 0; i < 50; ++i) {
        marks.recordWaiting(QString("w%1-%2").arg(t).arg(i), true, "p");
        marks.markSuspect(QString("s%1-%2").arg(t).arg(i));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  drainMainThread();
  EXPECT_EQ(onMain, std::vector<bool>(400, true));
  E2EEMessageMarks reread(path());
  EXPECT_EQ(reread.waitingPayloads().size(), 200);
  EXPECT_EQ(reread.suspectIds().size(), 200u);
}

}  // namespace
}  // namespace kandro::app
