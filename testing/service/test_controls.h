// Switches that integration tests flip to make the loopback service misbehave
// on purpose: refuse AUTH frames (the next few, every one carrying a given
// token, or every one on a given transport), answer the next AUTH with frames
// of the test's choosing, drop a user's connection when its next message
// arrives, before or after the message is routed, hold a user's messages of
// one kind back until the test releases them, redirect answered calls to
// another instance, and lose chosen video frames of a call.
//
// ServiceCore consults it while handling frames; the drops themselves are
// carried out by ServiceCore (dropUser, dropSession in test_controls.cpp).
//
// Thread safety: every operation may be called from any thread; one mutex
// guards the switches and is never held while calling out.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kandro::testing {

class ServiceCore;

// Where answered calls are redirected: the address and the call server's
// endpoints (host and one port per transport, 0 for none) that the redirect
// (69) names, and the service instance that takes the call over. Without an
// owner the call stays on this instance as well.
struct CallRedirectTarget {
  std::string addr;
  std::string host;
  uint16_t wsPort = 0;
  uint16_t grpcPort = 0;
  uint16_t quicPort = 0;
  uint16_t h3Port = 0;
  ServiceCore* owner = nullptr;
};

class TestControls {
 public:
  // Where a dropped message stops.
  enum class Drop {
    None,
    // The connection goes before the service looks at the message: the peer
    // never sees it and no receipt comes back.
    BeforeHandling,
    // The message is routed to its recipient, then the connection goes
    // instead of the receipt.
    AfterRouting,
  };

  // The next `count` AUTH frames, whatever their token, are refused with an
  // error frame carrying `message`.
  void refuseNextAuth(int count = 1, std::string message = "authentication failed");
  // Every AUTH carrying `token` is refused with "authentication failed", even
  // when the token is known.
  void refuseToken(const std::string& token);
  // The refusal text for an AUTH with `token`, consuming one of the
  // refuseNextAuth refusals; nothing when it may pass.
  std::optional<std::string> takeAuthRefusal(const std::string& token);
  // Every AUTH on a connection of transport `mode` ("quic", "grpc", "ws",
  // ...) is refused with "transport mode refused" (until allowed again), so
  // that a client trying that mode fails its handshake.
  void failMode(const std::string& mode, bool failed = true);
  bool failsMode(const std::string& mode);

  // One frame as the service sends it: type and payload.
  using RawFrame = std::pair<uint16_t, std::string>;
  // The next AUTH is answered with exactly `frames`, in this order, instead
  // of the service's HELLO and ROUTE (a known token still signs the
  // connection in).
  void answerNextAuth(std::vector<RawFrame> frames);
  // The scripted answer for this AUTH (consumed); nothing when none is set.
  std::optional<std::vector<RawFrame>> takeAuthAnswer();

  // The next `count` direct messages of `kind` from `user` vanish in the
  // service: receipted to the sender, delivered to nobody, not stored. The
  // kind "profile" swallows the next profile requests (frame type 40) of
  // `user` instead: recorded, never answered.
  void swallowNext(const std::string& user, const std::string& kind, int count = 1);
  // Consumes one such switch; false when none is set for this message.
  bool takeSwallow(const std::string& user, const std::string& kind);

  // Every later direct message of `kind` from `user` is held back in the
  // service: receipted to the sender, delivered to nobody and not stored,
  // until ServiceCore::releaseHeld(user, kind) ends the switch and routes the
  // held messages on, in the order they came, as if they arrived then.
  void holdBack(const std::string& user, const std::string& kind);
  // Whether a direct message of `kind` from `user` is to be held back.
  bool holdsBack(const std::string& user, const std::string& kind);
  // Lets messages of `kind` from `user` pass again (the held ones stay held).
  void stopHoldingBack(const std::string& user, const std::string& kind);

  // Every later direct message from `user` is refused as a suspended or
  // blocked account's would be: its delivery receipt carries the failure
  // status 128 with `reason` as its error, nobody gets the message. An empty
  // reason lets messages pass again.
  void refuseMessagesOf(const std::string& user, std::string reason);
  // The refusal text for a message from `user`; nothing when it may pass.
  std::optional<std::string> messageRefusal(const std::string& user);

  // Leaves `feature` out of every later HELLO (until allowed again).
  void withholdFeature(const std::string& feature, bool withheld = true);
  // The HELLO's features with the withheld ones taken out.
  std::vector<std::string> helloFeatures(const std::vector<std::string>& features);

  // Every later answer of a call (stream open, 1) is also answered with a
  // redirect to `target`, until the switch is cleared (nullopt).
  void redirectAnswers(std::optional<CallRedirectTarget> target);
  std::optional<CallRedirectTarget> answerRedirect();

  // The video fragments (75) of frame `seq` on the wire stream `stream`
  // vanish in the service instead of being relayed.
  void loseVideoFrame(uint32_t stream, uint32_t seq);
  // Whether a video fragment of frame `seq` on `stream` is to vanish.
  bool losesVideo(uint32_t stream, uint32_t seq);
  // From now on each audio unit and video fragment (74, 75) vanishes with
  // probability `fraction`, drawn from a generator seeded with `seed`, as on
  // a lossy link; 0 stops it.
  void loseMediaAtRandom(double fraction, uint32_t seed = 1);
  // Draws whether the next audio unit or video fragment vanishes.
  bool losesMediaAtRandom();

  // The next direct or room message from `user` drops its connection at `at`.
  void dropOnNextMessage(const std::string& user, Drop at);
  // The drop armed for a message of frame type `type` from `user` (consumed);
  // Drop::None for anything else.
  Drop takeDrop(const std::string& user, uint16_t type);

 private:
  std::mutex mu_;
  std::deque<std::string> nextAuthRefusals_;                     // guarded by mu_
  std::optional<std::vector<RawFrame>> nextAuthAnswer_;          // guarded by mu_
  std::set<std::string> refusedTokens_;                          // guarded by mu_
  std::set<std::string> failedModes_;                            // guarded by mu_
  std::map<std::string, Drop> drops_;                            // guarded by mu_
  std::map<std::pair<std::string, std::string>, int> swallows_;  // guarded by mu_
  std::set<std::pair<std::string, std::string>> holds_;          // guarded by mu_
  std::map<std::string, std::string> refusedSenders_;            // guarded by mu_
  std::set<std::string> withheld_;                               // guarded by mu_
  std::optional<CallRedirectTarget> redirect_;                   // guarded by mu_
  std::set<std::pair<uint32_t, uint32_t>> lostVideo_;            // guarded by mu_
  double mediaLoss_ = 0;                                         // guarded by mu_
  std::mt19937 mediaLossDraw_;                                   // guarded by mu_
};

}  // namespace kandro::testing
