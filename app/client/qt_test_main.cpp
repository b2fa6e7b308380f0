// Test entry for the app's Qt tests: a QCoreApplication, and XDG folders
// inside a temporary folder so that no test touches the real home.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) {
    return 2;
  }
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  // Only a private keyring started for the test may answer, never the user's.
  if (!qEnvironmentVariableIsSet("KANDRO_PRIVATE_KEYRING")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion("2.4.0");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
