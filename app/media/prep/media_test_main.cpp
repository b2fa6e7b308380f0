// Test entry for the media building blocks: a QGuiApplication (pictures and
// painting), and HOME, the XDG folders and the runtime folder inside a
// temporary folder so that no test touches the real ones.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/media/prep/media_test_support.h"

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::media::testing::usePrivateTestHome(home.path());
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
