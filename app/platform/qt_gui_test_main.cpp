// Test entry for the app's Qt tests that need a GUI application, as the app
// runs (screens, the application's state): one on the offscreen platform, and
// XDG folders inside a temporary folder.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/platform/private_home.h"

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::app::usePrivateHome(home.path());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationVersion("2.4.0");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
