// The emoji catalogue's read-ahead thread at the end of the application. The
// thread lays text out with the application's fonts and reports its end to
// the main thread's event dispatcher, so it must be gone by the time the
// application object is: a program whose app ends while the catalogue is
// still being made (a test that quits early) crashed at exit otherwise. A
// program of its own: the catalogue is read ahead once per process.
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/library/emoji_catalogue.h"
#include "app/platform/private_home.h"

namespace kandro::library {
namespace {

// Whether a thread of this process bears the catalogue thread's name (the
// system keeps its first 15 bytes).
bool aheadThreadExists() {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("emoji catalogu")) return true;
  }
  return false;
}

TEST(EmojiCatalogAheadExit, TheThreadIsGoneWithTheApplication) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  app::usePrivateHome(home.path());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "app_emoji_ahead_exit_test";
  char* argv[] = {name, nullptr};
  auto app = std::make_unique<QGuiApplication>(argc, argv);
  ASSERT_FALSE(EmojiCatalog::fontFamilies().isEmpty()) << "no emoji font: nothing to read ahead";

  EmojiCatalog::loadAhead();
  // Making the catalogue takes seconds; it is still at work below.
  ASSERT_TRUE(QTest::qWaitFor(aheadThreadExists, 10000));
  ASSERT_FALSE(EmojiCatalog::loaded());
  app.reset();

  // The thread was stopped and waited for; only the system's end of the
  // thread may still be under way. No event loop is left to wait in.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (aheadThreadExists() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(aheadThreadExists());
}

}  // namespace
}  // namespace kandro::library
