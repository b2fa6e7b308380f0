#include "app/platform/push_environment.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

QByteArray profileWith(const QByteArray& plistBody) {
  // Signed profiles wrap the property list in binary; the reader must skip it.
  return QByteArray("\x30\x82\x01\x00 binary prefix ", 20) +
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">" +
         plistBody + "</plist>" + QByteArray("\x00\x01 trailing signature", 21);
}

QByteArray entitlements(const QByteArray& inner) {
  return "<dict><key>Name</key><string>Kandro</string><key>Version</key><integer>1</integer>"
         "<key>Devices</key><array><string>a</string><string>b</string></array>"
         "<key>Entitlements</key><dict>" +
         inner + "</dict><key>IsXcodeManaged</key><false/></dict>";
}

TEST(PushEnvironmentTest, Table) {
  struct Case {
    const char* name;
    QByteArray profile;
    std::optional<QString> entitlement;
    const char* environment;
  };
  const std::array<Case, 11> kCases{{
      {"development",
       profileWith(entitlements("<key>aps-environment</key><string>development</string>")),
       QString("development"), "sandbox"},
      {"production",
       profileWith(entitlements("<key>aps-environment</key><string>production</string>")),
       QString("production"), "production"},
      {"other text", profileWith(entitlements("<key>aps-environment</key><string>dev</string>")),
       QString("dev"), "production"},
      {"entitlement not text",
       profileWith(entitlements("<key>aps-environment</key><integer>1</integer>")), std::nullopt,
       "production"},
      {"no aps-environment", profileWith(entitlements("<key>get-task-allow</key><true/>")),
       std::nullopt, "production"},
      {"no Entitlements", profileWith("<dict><key>Name</key><string>K</string></dict>"),
       std::nullopt, "production"},
      {"root not a dictionary", profileWith("<array><string>development</string></array>"),
       std::nullopt, "production"},
      {"no xml marker", QByteArray("<plist version=\"1.0\"></plist>"), std::nullopt, "production"},
      {"no plist end", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Entitlements</key>"),
       std::nullopt, "production"},
      {"malformed xml",
       profileWith("<dict><key>Entitlements</key><dict><key>aps-environment</key>"
                   "<string>development</dict></dict>"),
       std::nullopt, "production"},
      {"empty", QByteArray(), std::nullopt, "production"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(provisioningApsEnvironment(c.profile), c.entitlement);
    EXPECT_EQ(apsEnvironmentFor(c.profile), c.environment);
  }
}

TEST(PushEnvironmentTest, DesktopHasNoProfileSoItIsProduction) {
  EXPECT_EQ(apsEnvironmentFor(std::nullopt), "production");
  EXPECT_EQ(apsEnvironment(), "production");
}

}  // namespace
}  // namespace kandro::app
