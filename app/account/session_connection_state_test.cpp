#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "app/chat/chat_test_support.h"
#include "app/platform/app_paths.h"

namespace kandro::account {
namespace {

using chat::testing::ChatVmTest;
using chat::testing::sessionOf;

TEST_F(ChatVmTest, FreshInstallStartsWithDefaults) {
  EXPECT_EQ(sessionOf(*vm_).address().transport(), "auto");
  EXPECT_EQ(sessionOf(*vm_).address().addr(), app::serviceHost());
  EXPECT_FALSE(vm_->session().debugMode());
  EXPECT_FALSE(sessionOf(*vm_).hasEverConnected());
  EXPECT_FALSE(vm_->session().connected());
  EXPECT_TRUE(vm_->session().connectError().isNull());
  EXPECT_EQ(vm_->session().client(), nullptr);
  EXPECT_TRUE(clients.empty());
}

TEST_F(ChatVmTest, SavedSettingsSeedDebugModeAndEverConnected) {
  auto s = app::openUserSettings();
  s->setValue("debugMode", true);
  s->setValue("kandro_has_ever_connected", true);
  s->sync();
  auto other = makeViewModel();
  EXPECT_TRUE(other->session().debugMode());
  EXPECT_TRUE(sessionOf(*other).hasEverConnected());
}

TEST_F(ChatVmTest, TransportSwitchesComposeTheAddress) {
  struct Step {
    const char* name;
    const char* typed;  // passed to noteEnteredAddress and set as addr, or null
    const char* mode;
    const char* expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::array<Case, 4> cases{{
      {"typed host follows the mode",
       {{"type", "relay.example", "auto", "relay.example"},
        {"grpc", nullptr, "grpc", "relay.example:9443"},
        {"back to auto", nullptr, "auto", "relay.example"}}},
      {"own port on the default host stays",
       {{"type", "chat.kandro.org:7000", "auto", "chat.kandro.org:7000"},
        {"h3", nullptr, "h3", "chat.kandro.org:7000"}}},
      {"unknown mode leaves the address",
       {{"ws", nullptr, "ws", "chat.kandro.org:8443"},
        {"unknown", nullptr, "carrier-pigeon", "chat.kandro.org:8443"}}},
      {"composed address follows mode changes",
       {{"quic", nullptr, "quic", "chat.kandro.org:443"},
        {"h2", nullptr, "h2", "chat.kandro.org:8443"}}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto vm = makeViewModel();
    for (const auto& step : c.steps) {
      SCOPED_TRACE(step.name);
      if (step.typed) {
        sessionOf(*vm).address().noteEnteredAddress(step.typed);
        sessionOf(*vm).address().setAddr(step.typed);
      }
      sessionOf(*vm).address().setTransport(step.mode);
      EXPECT_EQ(sessionOf(*vm).address().addr(), step.expected);
    }
  }
}

TEST_F(ChatVmTest, EmptyEnteredAddressForgetsTheTypedHost) {
  sessionOf(*vm_).address().noteEnteredAddress("relay.example");
  sessionOf(*vm_).address().noteEnteredAddress("");
  sessionOf(*vm_).address().setAddr("chat.kandro.org");
  sessionOf(*vm_).address().setTransport("grpc");
  EXPECT_EQ(sessionOf(*vm_).address().addr(), "chat.kandro.org:9443");
}

TEST_F(ChatVmTest, DebugModeSwitchLogsAndPersistsOnce) {
  sessionOf(*vm_).setDebugMode(true);
  sessionOf(*vm_).setDebugMode(true);
  sessionOf(*vm_).setDebugMode(false);
  EXPECT_FALSE(app::openUserSettings()->value("debugMode").toBool());
  QStringList debugLines;
  for (const auto& l : activityLog_.panel().lines()) {
    if (l.contains("debug log")) debugLines << l.mid(l.indexOf("] ") + 2);
  }
  EXPECT_EQ(debugLines, (QStringList{"debug log on", "debug log off"}));
}

}  // namespace
}  // namespace kandro::account
