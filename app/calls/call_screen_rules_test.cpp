#include "app/calls/call_screen_rules.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kandro::calls {
namespace {

using store::CallHistoryStatus;

TEST(CallScreenRulesTest, SelfViewCentreIsClampedInsideTheMargins) {
  struct Row {
    const char* name;
    QSizeF area;
    QPointF fraction;
    bool compact;
    QPointF centre;
  } rows[] = {
      {"start", {520, 600}, kPipStartFraction, false, {442, 120}},
      {"start, compact", {520, 600}, kPipStartFraction, true, {442, 84}},
      {"far corner", {520, 600}, {1, 1}, false, {444, 400}},
      {"near corner", {520, 600}, {0, 0}, false, {76, 120}},
      {"compact far corner", {520, 600}, {1, 1}, true, {471, 436}},
      // Narrower than 2 × 76 and lower than 2 × 120 + 80: the lower bound wins.
      {"too small", {100, 200}, {0.9, 0.9}, false, {76, 120}},
      {"too small, compact", {90, 200}, {0.9, 0.9}, true, {49, 84}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const QPointF c = pipCentre(r.area, r.fraction, r.compact);
    EXPECT_DOUBLE_EQ(c.x(), r.centre.x());
    EXPECT_DOUBLE_EQ(c.y(), r.centre.y());
  }
}

TEST(CallScreenRulesTest, DragMovesByTheAreaAndStaysInZeroToOne) {
  const QSizeF area{520, 600};
  // A whole width moves the fraction by 1, clamped.
  EXPECT_EQ(dragFraction({0.85, 0.12}, {520, 0}, area), QPointF(1, 0.12));
  EXPECT_EQ(dragFraction({0.85, 0.12}, {-520, -600}, area), QPointF(0, 0));
  EXPECT_EQ(dragFraction({0.5, 0.5}, {52, -60}, area), QPointF(0.6, 0.4));
  // A second drag goes on from where the first was released.
  const QPointF released = dragFraction({0.85, 0.12}, {-104, 120}, area);
  EXPECT_EQ(dragFraction(released, {52, 0}, area), QPointF(0.75, 0.32));
  // A zero-sized area gives no number: the fraction becomes 0.
  EXPECT_EQ(dragFraction({0.5, 0.5}, {0, 0}, {0, 0}), QPointF(0, 0));
  EXPECT_EQ(clampFraction(std::nan("")), 0);
}

TEST(CallScreenRulesTest, PeerNamePrefersDisplayThenGivenNameThenId) {
  struct Row {
    const char* name;
    std::optional<QString> display, given;
    QString shown;
  } rows[] = {
      {"display name", QString("Blue Harbour"), QString("Blue"), "Blue Harbour"},
      {"given name only", std::nullopt, QString("Blue"), "Blue"},
      // A stored empty given name is still a name.
      {"empty given name", std::nullopt, QString(""), ""},
      {"no names", std::nullopt, std::nullopt, "harbor7"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(peerDisplayName(r.display, r.given, "harbor7"), r.shown);
  }
  EXPECT_EQ(initialOf("blue"), "B");
  EXPECT_EQ(initialOf("7seas"), "7");
  EXPECT_EQ(initialOf(""), "");
  EXPECT_EQ(initialOf(QString::fromUtf8("\U0001F600x")), QString::fromUtf8("\U0001F600"));
}

TEST(CallScreenRulesTest, TimerAndDurationTexts) {
  EXPECT_EQ(callTimerText(0), "00:00");
  EXPECT_EQ(callTimerText(65), "01:05");
  EXPECT_EQ(callTimerText(3599), "59:59");
  EXPECT_EQ(callTimerText(6000), "100:00");
  struct Row {
    double seconds;
    const char* text;
  } rows[] = {
      {0, "0:00"},
      {0.4, "0:00"},
      {0.5, "0:01"},
      {59.49, "0:59"},
      {59.5, "1:00"},
      {61, "1:01"},
      {3599.4, "59:59"},
      {3599.5, "60:00"},
      {3725, "62:05"},
      // Never written by a call, shown as nothing spent.
      {-3, "0:00"},
      {std::nan(""), "0:00"},
      {std::numeric_limits<double>::infinity(), "0:00"},
      {1e300, "0:00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    EXPECT_EQ(formatDuration(r.seconds), r.text);
  }
}

TEST(CallScreenRulesTest, EndedTitleMatchesReasonsExactly) {
  struct Row {
    const char* reason;
    const char* title;
  } rows[] = {
      {"cancelled_by_caller", "Call cancelled"},
      {"answered_elsewhere", "Answered on another device"},
      {"declined_elsewhere", "Declined on another device"},
      {"busy", "Busy"},
      {"Busy", "Call ended"},
      {"unavailable", "Unavailable"},
      {"declined_by_callee", "Call ended"},
      {"timeout", "Call ended"},
      {"No media received \u2014 check your connection", "Call ended"},
      {"", "Call ended"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    EXPECT_EQ(endedTitle(QString::fromUtf8(r.reason)), r.title);
  }
}

TEST(CallScreenRulesTest, SecurityLineAndExplanation) {
  struct Row {
    const char* security;
    const char* symbol;
    double opacity;
    const char* sentence;
  } rows[] = {
      {"", "", 1, "This call is not end-to-end encrypted: Ann does not use encryption yet."},
      {"pending", "lock.fill", 0.5, "The call is being encrypted: waiting for the key of Ann."},
      {"encrypted", "lock.fill", 1,
       "This call is end-to-end encrypted: only you and Ann hear and see it."},
      {"clear", "lock.open.fill", 1,
       "This call is not end-to-end encrypted: Ann does not use encryption yet."},
      // An answer the screen does not know claims no protection.
      {"downgraded", "lock.open.fill", 1,
       "This call is not end-to-end encrypted: Ann does not use encryption yet."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.security);
    EXPECT_EQ(securitySymbol(r.security), r.symbol);
    EXPECT_EQ(securityOpacity(r.security), r.opacity);
    EXPECT_EQ(securityExplanation(r.security, "Ann"), r.sentence);
  }
}

TEST(CallScreenRulesTest, ClearBannerNeedsEveryCondition) {
  struct Row {
    const char* name;
    const char* security;
    int64_t elapsed;
    const char* e2ee;
    std::optional<QString> accepted;
    bool shows;
  } rows[] = {
      {"all hold", "clear", 1, "ready", std::nullopt, true},
      {"first second", "clear", 0, "ready", std::nullopt, false},
      {"encrypted", "encrypted", 5, "ready", std::nullopt, false},
      {"unknown answer", "downgraded", 5, "ready", std::nullopt, false},
      {"device not ready", "clear", 5, "needs_link", std::nullopt, false},
      {"accepted for this call", "clear", 5, "ready", QString("c1"), false},
      {"accepted for the last call", "clear", 5, "ready", QString("c0"), true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(showsClearBanner(r.security, r.elapsed, r.e2ee, r.accepted, "c1"), r.shows);
  }
}

TEST(CallScreenRulesTest, ConsentTextByReason) {
  EXPECT_EQ(consentReasonText("keys_gone"), "The contact's encryption keys are no longer valid");
  EXPECT_EQ(consentReasonText("server"), "The server does not support encrypted calls yet");
  EXPECT_EQ(consentReasonText("no_keys"), "The contact has no encryption keys");
  EXPECT_EQ(consentReasonText("Server"), "The contact has no encryption keys");
}

TEST(CallScreenRulesTest, CallWindowCompactAndScale) {
  EXPECT_TRUE(callWindowIsCompact({430, 600}));
  EXPECT_TRUE(callWindowIsCompact({520, 339}));
  EXPECT_FALSE(callWindowIsCompact({440, 340}));
  EXPECT_FALSE(callWindowIsCompact({520, 600}));
  struct Row {
    QSizeF window;
    double scale;
  } rows[] = {
      {{315, 450}, 0.75},
      {{840, 1200}, 1},
      {{630, 300}, 0.5},
      {{420, 600}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.window.width());
    EXPECT_DOUBLE_EQ(callWindowScale(r.window), r.scale);
  }
}

TEST(CallScreenRulesTest, CallBarShowsStatusUntilConnected) {
  const CallInfo info{"c1", "bob", "room", "audio", 7};
  const store::Date t0 = store::dateFromSeconds(1000);
  const store::Date later = store::dateFromSeconds(1000 + 3725.9);
  EXPECT_EQ(callBarText(CallState::outgoing(info), std::nullopt, later), "Calling\u2026");
  EXPECT_EQ(callBarText(CallState::connecting(info), t0, later), "Connecting\u2026");
  EXPECT_EQ(callBarText(CallState::active(info, false), t0, t0), "00:00");
  EXPECT_EQ(callBarText(CallState::active(info, false), t0, later), "62:05");
  EXPECT_EQ(callBarText(CallState::active(info, true), t0, store::dateFromSeconds(990)), "00:00");
  EXPECT_EQ(callBarText(CallState::active(info, true), std::nullopt, later),
            "Video call in progress");
}

TEST(CallScreenRulesTest, SpeakerCycleAndControlSymbols) {
  SpeakerMode m = SpeakerMode::quiet;
  m = nextSpeakerMode(m);
  EXPECT_EQ(m, SpeakerMode::loud);
  EXPECT_EQ(speakerSymbol(m), "speaker.wave.3.fill");
  m = nextSpeakerMode(m);
  EXPECT_EQ(speakerSymbol(m), "speaker.slash.fill");
  m = nextSpeakerMode(m);
  EXPECT_EQ(m, SpeakerMode::quiet);
  EXPECT_EQ(speakerSymbol(m), "speaker.fill");
  EXPECT_EQ(micSymbol(true), "mic.slash.fill");
  EXPECT_EQ(micSymbol(false), "mic.fill");
  EXPECT_EQ(cameraSymbol(LocalVideoMode::front), "camera.fill");
  EXPECT_EQ(cameraSymbol(LocalVideoMode::back), "video.fill");
  EXPECT_EQ(cameraSymbol(LocalVideoMode::off), "video.slash.fill");
  EXPECT_EQ(cameraLabel(LocalVideoMode::off), "Camera off, tap for front");
}

TEST(CallScreenRulesTest, HistoryRowIconColourAndDetail) {
  using S = CallHistoryStatus;
  struct Row {
    S status;
    bool outgoing;
    const char* icon;
    const char* colour;
    const char* detail;
  } rows[] = {
      {S::completed, true, "phone.arrow.up.right", "blue", "1:01"},
      {S::completed, false, "phone.arrow.down.left", "green", "1:01"},
      {S::missed, true, "phone.arrow.down.left", "red", "Missed"},
      {S::declined, true, "phone.down", "red", "Declined"},
      {S::declined, false, "phone.down", "red", "Declined"},
      {S::cancelled, false, "phone.arrow.up.right", "green", "Cancelled"},
      {S::noAnswer, false, "phone.arrow.up.right", "red", "No answer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(store::rawValue(r.status)) + (r.outgoing ? " out" : " in"));
    EXPECT_EQ(historyIconName(r.status, r.outgoing), r.icon);
    EXPECT_EQ(historyIconColor(r.status, r.outgoing), r.colour);
    EXPECT_EQ(historyDetailText(r.status, 61), r.detail);
  }
  EXPECT_EQ(historyKindSymbol("video"), "video.fill");
  EXPECT_EQ(historyKindSymbol("Video"), "phone.fill");
  EXPECT_EQ(historyKindSymbol(""), "phone.fill");
}

TEST(CallScreenRulesTest, HistorySearchIgnoresCaseInNameAndId) {
  for (const char* text : {"harbour", "BLU", "r7", ""}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(historyMatches("Blue Harbour", "harbor7", text));
  }
  EXPECT_FALSE(historyMatches("Blue Harbour", "harbor7", "sea"));
  // A blank is a real search.
  EXPECT_FALSE(historyMatches("harbor7", "harbor7", " "));
  EXPECT_TRUE(historyMatches("Blue Harbour", "harbor7", " "));
}

}  // namespace
}  // namespace kandro::calls
