#include "pkg/frame/frame_types.h"

#include <array>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kandro::frame {
namespace {

struct Entry {
  FrameType constant;
  int number;
  const char* name;
};

// Spot checks typed from the protocol tables, independent of the catalogue.
TEST(FrameTypesTest, NumbersAndNames) {
  const std::array<Entry, 24> entries = {{
      {FrameStreamOpen, 1, "FrameStreamOpen"},
      {FrameData, 3, "FrameData"},
      {FramePong, 7, "FramePong"},
      {FrameHello, 8, "FrameHello"},
      {FrameRoute, 11, "FrameRoute"},
      {FrameError, 12, "FrameError"},
      {FrameDeliveryReceipt, 14, "FrameDeliveryReceipt"},
      {FrameRoomMessage, 21, "FrameRoomMessage"},
      {FrameChatCleared, 29, "FrameChatCleared"},
      {FrameKeys, 42, "FrameKeys"},
      {FrameExternalProtocolBatch, 60, "FrameExternalProtocolBatch"},
      {FrameCallInvite, 64, "FrameCallInvite"},
      {FrameCallAnswered, 67, "FrameCallAnswered"},
      {FrameAudio, 74, "FrameAudio"},
      {FrameVideo, 75, "FrameVideo"},
      {FrameMediaFeedback, 79, "FrameMediaFeedback"},
      {FrameGroupTyping, 114, "FrameGroupTyping"},
      {FrameModerationOp, 128, "FrameModerationOp"},
      {FrameFileChunkServer, 248, "FrameFileChunkServer"},
      {FrameFileCancel, 252, "FrameFileCancel"},
      {RegisterCheckUsername, 256, "RegisterCheckUsername"},
      {Logout, 266, "Logout"},
      {ChangeEmailConfirmResult, 278, "ChangeEmailConfirmResult"},
      {RecoverByEmailResult, 290, "RecoverByEmailResult"},
  }};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.constant, e.number);
    EXPECT_EQ(frameName(e.constant), e.name);
  }
  for (int t = 48; t <= 58; ++t) EXPECT_EQ(frameName(static_cast<FrameType>(t)), "FrameSwarmEvent");
  EXPECT_EQ(frameName(47), "frame(0x2F)");
  EXPECT_EQ(frameName(251), "frame(0xFB)");
  EXPECT_EQ(frameName(0x1234), "frame(0x1234)");
}

TEST(FrameTypesTest, OpErrorTypes) {
  const std::set<int> want = {1,  2,  17,  18,  22,  23,  25,  26,  28,  31,  32,  33,  34,
                              35, 37, 39,  40,  41,  42,  61,  62,  64,  67,  69,  70,  71,
                              72, 76, 112, 113, 114, 128, 243, 244, 245, 266, 271, 283, 287};
  ASSERT_EQ(want.size(), kOpErrorTypes.size());
  for (int t = 0; t <= 0x200; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(isOpErrorType(static_cast<FrameType>(t)), want.count(t) == 1);
  }
}

TEST(FrameTypesTest, RequestAnswerPairs) {
  EXPECT_EQ(answerTypeOf(kIdentityRequestAnswers, 262), FrameType{263});
  EXPECT_EQ(answerTypeOf(kIdentityRequestAnswers, 286), FrameType{285});
  EXPECT_EQ(answerTypeOf(kIdentityRequestAnswers, 277), FrameType{278});
  EXPECT_EQ(answerTypeOf(kIdentityRequestAnswers, 266), std::nullopt);
  EXPECT_EQ(answerTypeOf(kMainRequestAnswers, 266), FrameType{285});
  EXPECT_EQ(answerTypeOf(kMainRequestAnswers, 287), FrameType{288});
  EXPECT_EQ(answerTypeOf(kMainRequestAnswers, 262), std::nullopt);
}

TEST(FrameTypesTest, IdentityFrameName) {
  struct Case {
    int type;
    const char* want;
  };
  const std::array<Case, 9> cases = {{
      {262, "Login"},
      {256, "RegisterCheckUsername"},
      {285, "LogoutResult"},
      {290, "RecoverByEmailResult"},
      {266, "frame(0x10A)"},
      {277, "frame(0x115)"},
      {288, "frame(0x120)"},
      {300, "frame(0x12C)"},
      {12, "frame(0xC)"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(identityFrameName(static_cast<FrameType>(c.type)), c.want);
  }
  int named = 0;
  for (int t = 256; t <= 290; ++t) {
    if (identityFrameName(static_cast<FrameType>(t)).rfind("frame(", 0) != 0) ++named;
  }
  EXPECT_EQ(named, 22);
}

TEST(FrameTypesTest, MediaAndSwarmRanges) {
  EXPECT_TRUE(isMediaType(74));
  EXPECT_TRUE(isMediaType(75));
  EXPECT_FALSE(isMediaType(79));
  EXPECT_FALSE(isSwarmEvent(47));
  EXPECT_TRUE(isSwarmEvent(48));
  EXPECT_TRUE(isSwarmEvent(58));
  EXPECT_FALSE(isSwarmEvent(59));
}

}  // namespace
}  // namespace kandro::frame
