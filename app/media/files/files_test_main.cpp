// Test entry for the file dialogs, the preview window and the clipboard: a
// widgets application, with HOME, the XDG folders and the runtime folder
// inside a temporary folder so that no test touches the real ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/media/prep/media_test_support.h"

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::media::testing::usePrivateTestHome(home.path());
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
