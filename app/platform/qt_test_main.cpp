// Test entry for the app's Qt tests: a QCoreApplication, and XDG folders
// inside a temporary folder so that no test touches the real home.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/platform/private_home.h"

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) {
    return 2;
  }
  kandro::app::usePrivateHome(home.path());
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion("2.4.0");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
