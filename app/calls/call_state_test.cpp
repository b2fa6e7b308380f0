#include "app/calls/call_state.h"

#include <gtest/gtest.h>

namespace kandro::calls {
namespace {

const CallInfo kInfo{"c1", "bob", "room", "video", 7};

TEST(CallStateTest, EqualityComparesEveryValue) {
  CallInfo otherStream = kInfo;
  otherStream.streamID = 8;
  CallInfo otherKind = kInfo;
  otherKind.kind = "audio";
  // "é" composed and decomposed are the same peer.
  CallInfo composed = kInfo;
  composed.peerID = QString::fromUtf8("jos\u00e9");
  CallInfo decomposed = kInfo;
  decomposed.peerID = QString::fromUtf8("jose\u0301");
  struct Row {
    const char* name;
    CallState a, b;
    bool equal;
  } rows[] = {
      {"stream id", CallState::outgoing(kInfo), CallState::outgoing(otherStream), false},
      {"kind", CallState::incoming(kInfo), CallState::incoming(otherKind), false},
      {"canonical text", CallState::incoming(composed), CallState::incoming(decomposed), true},
      {"case", CallState::outgoing(kInfo), CallState::incoming(kInfo), false},
      {"hasVideo", CallState::active(kInfo, true), CallState::active(kInfo, false), false},
      {"reason", CallState::ended("timeout"), CallState::ended("cancelled_by_caller"), false},
      {"idle", CallState::idle(), CallState::idle(), true},
      {"idle vs ended", CallState::idle(), CallState::ended(""), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.a == r.b, r.equal);
  }
}

TEST(CallStateTest, StatusTextAndLogForm) {
  EXPECT_EQ(CallState::outgoing(kInfo).statusText(), QString::fromUtf8("Calling\u2026"));
  EXPECT_EQ(CallState::connecting(kInfo).statusText(), QString::fromUtf8("Connecting\u2026"));
  EXPECT_EQ(CallState::active(kInfo, true).statusText(), "Video call in progress");
  EXPECT_EQ(CallState::active(kInfo, false).statusText(), "Voice call in progress");
  for (const CallState& s :
       {CallState::incoming(kInfo), CallState::ended("x"), CallState::idle()}) {
    EXPECT_EQ(s.statusText(), "Call in progress");
  }

  EXPECT_EQ(CallState::idle().describe(), "idle");
  EXPECT_EQ(CallState::ended("busy").describe(), "ended(reason: \"busy\")");
  EXPECT_EQ(CallState::active(kInfo, false).describe(),
            "active(Kandro.CallInfo(callID: \"c1\", peerID: \"bob\", roomID: \"room\", kind: "
            "\"video\", streamID: 7), hasVideo: false)");
}

TEST(CallStateTest, SpeakerModeFromRaw) {
  EXPECT_EQ(speakerModeFromRaw(0), SpeakerMode::quiet);
  EXPECT_EQ(speakerModeFromRaw(2), SpeakerMode::muted);
  EXPECT_EQ(speakerModeFromRaw(3), std::nullopt);
  EXPECT_EQ(speakerModeFromRaw(-1), std::nullopt);
}

}  // namespace
}  // namespace kandro::calls
