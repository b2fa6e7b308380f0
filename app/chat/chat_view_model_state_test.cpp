#include <vector>

#include <gtest/gtest.h>

#include "app/chat/chat_test_support.h"

namespace kandro::chat {
namespace {

using testing::ChatVmTest;
using testing::sessionOf;

TEST_F(ChatVmTest, DraftsFollowTheOpenChat) {
  vm_->setTarget("alice");
  vm_->composer()->setInput("hello", {{"bold", 0, 5, {}}});
  vm_->setTarget("bob");
  EXPECT_EQ(vm_->composer()->inputText(), "");
  EXPECT_TRUE(vm_->composer()->inputEntities().empty());
  vm_->setTarget("alice");
  EXPECT_EQ(vm_->composer()->inputText(), "hello");
  EXPECT_EQ(vm_->composer()->inputEntities(), (std::vector<TextEntity>{{"bold", 0, 5, {}}}));
  // Leaving with an empty composer removes the draft.
  vm_->composer()->setInput("", {});
  vm_->setTarget("bob");
  vm_->setTarget("alice");
  EXPECT_EQ(vm_->composer()->inputText(), "");
}

TEST_F(ChatVmTest, SameTargetAndUnchangedInputAnnounceNothing) {
  vm_->setTarget("alice");
  vm_->composer()->setInput("draft", {});
  int changes = 0;
  QObject::connect(vm_->composer(), &ChatComposer::inputChanged, [&] { ++changes; });
  vm_->setTarget("alice");
  vm_->composer()->setInput("draft", {});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(vm_->composer()->inputText(), "draft");
}

TEST_F(ChatVmTest, DebugAndSdkLinesDependOnDebugMode) {
  vm_->debugLog("hidden");
  sessionOf(*vm_).logSDKLine("DEBUG", "hidden sdk");
  sessionOf(*vm_).logSDKLine("debug", "lower-case level");
  sessionOf(*vm_).logSDKLine("WARN", "warned");
  EXPECT_FALSE(logHas("DBG hidden"));
  EXPECT_FALSE(logHas("[DEBUG] hidden sdk"));
  EXPECT_TRUE(logHas("[debug] lower-case level"));
  EXPECT_TRUE(logHas("[WARN] warned"));
  sessionOf(*vm_).setDebugMode(true);
  vm_->debugLog("shown");
  sessionOf(*vm_).logSDKLine("DEBUG", "shown sdk");
  EXPECT_TRUE(logHas("DBG shown"));
  EXPECT_TRUE(logHas("[DEBUG] shown sdk"));
}

}  // namespace
}  // namespace kandro::chat
