#include "app/client/device_label.h"

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

TEST(DeviceLabelTest, TheOwnersNameForTheComputerComesBeforeItsHostName) {
  struct Case {
    const char* name;
    const char* machineInfo;
    const char* host;
    const char* want;
  };
  const Case cases[] = {
      {"quoted pretty name", "PRETTY_HOSTNAME=\"Alice's laptop\"\nCHASSIS=laptop\n", "vm",
       "Alice's laptop"},
      {"unquoted, after other keys", "ICON_NAME=computer\nPRETTY_HOSTNAME=Desk\n", "vm", "Desk"},
      {"escaped quote", "PRETTY_HOSTNAME=\"The \\\"big\\\" one\"", "vm", "The \"big\" one"},
      {"single quotes keep backslashes", "PRETTY_HOSTNAME='a\\b'", "vm", "a\\b"},
      {"empty pretty name: the host name", "PRETTY_HOSTNAME=\"\"\n", "vm", "vm"},
      {"no machine-info: the host name", "", "studio", "studio"},
      {"a commented line does not count", "#PRETTY_HOSTNAME=Old\n", "vm", "vm"},
      {"nothing at all", "", "", "Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deviceLabelFrom(QString::fromUtf8(c.machineInfo), QString::fromUtf8(c.host)),
              QString::fromUtf8(c.want));
  }
  EXPECT_FALSE(deviceLabel().isEmpty());
}

}  // namespace
}  // namespace kandro::app
