// Test entry for the faces and backgrounds: a widgets application (the media
// views bring in the widgets, and with them QtTest's mouse events expect one;
// pictures, fonts and Qt Quick windows, offscreen) with the XDG folders inside a
// temporary folder so that no test touches the real home.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QTemporaryDir>

#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  kandro::app::usePrivateHome(home.path());
  // Offscreen also when run to list the tests, where ctest passes no
  // environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
