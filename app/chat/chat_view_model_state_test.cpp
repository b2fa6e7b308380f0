#include <vector>

#include <gtest/gtest.h>

#include "app/chat/chat_test_support.h"

namespace kandro::chat {
namespace {

using testing::ChatVmTest;
using testing::sessionOf;

TEST_F(ChatVmTest, DraftsFollowTheOpenChat) {
  vm_->setTarget("alice");
  vm_->setInput("hello", {{"bold", 0, 5, {}}});
  vm_->setTarget("bob");
  EXPECT_EQ(vm_->inputText(), "");
  EXPECT_TRUE(vm_->inputEntities().empty());
  vm_->setTarget("alice");
  EXPECT_EQ(vm_->inputText(), "hello");
  EXPECT_EQ(vm_->inputEntities(), (std::vector<TextEntity>{{"bold", 0, 5, {}}}));
  // Leaving with an empty composer removes the draft.
  vm_->setInput("", {});
  vm_->setTarget("bob");
  vm_->setTarget("alice");
  EXPECT_EQ(vm_->inputText(), "");
}

TEST_F(ChatVmTest, SameTargetAndUnchangedInputAnnounceNothing) {
  vm_->setTarget("alice");
  vm_->setInput("draft", {});
  int changes = 0;
  QObject::connect(vm_.get(), &ChatViewModel::inputChanged, [&] { ++changes; });
  vm_->setTarget("alice");
  vm_->setInput("draft", {});
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(vm_->inputText(), "draft");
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
