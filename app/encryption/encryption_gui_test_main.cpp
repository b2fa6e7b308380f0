// Test entry for the encryption module's pictures and readers: a GUI
// application (offscreen) with the module's resources, and the XDG folders
// inside a temporary folder so that no test touches the real home.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_EncryptionPlugin)

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::app::usePrivateHome(home.path());
  // Offscreen also when run to list the tests, where ctest passes no
  // environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
