// The loopback service's calls. Signalling: an invite (64) rings every
// session of the callee and is acknowledged (65) with the new call id; an
// answer (stream open, 1) tells the caller (67) and every session of the
// callee "answered_elsewhere" (70, on the answering stream id); a cancel
// (70) goes to the other side; a stream close (2) ends the call (71) for both
// sides; a status query (76) is answered (77); a call that still rings at
// the service's ring limit times out (72) on both sides, and a test may time
// any call out so. Media: a session ties a stream to a call's room by answering or by a
// join-media frame (68); audio and video frames (74, 75) of a joined stream
// go byte for byte to the room's other streams; a heartbeat on a media-only
// session (opened by an AUTH that says "media_only") is echoed. Each relayed
// unit is recorded so that tests can check what the service saw. Keyframe
// requests (78) and media feedback (79) go to the session that sends the
// stream they name ("stream_id", in the feedback's JSON head before 0x1E);
// a keyframe request for a stream no session sends comes back with
// "unanswered" set.
//
// A callee with no session when its invite goes out (its app is closed) is
// told of the call when it next signs in: the invite, and, when the call has
// ended meanwhile (timed out or cancelled by the caller), its cancel (70)
// right after, so that its app records the missed call without ringing.
//
// Redirects: with the switch of TestControls::redirectAnswers set, an answer
// is also answered with a redirect (69) naming another instance; when that
// instance is given as the call's owner, the call moves there: the owner
// takes the answer sent to it again (without telling anyone, this instance
// did), and the room's media crosses between the two instances, so that each
// side's media reaches the other through the instance its stream is on.
//
// Thread safety: none of its own; ServiceCore calls it under its lock, and
// runs what takeLater hands out after releasing it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"

namespace kandro::testing {

class CallRoutes {
 public:
  explicit CallRoutes(ServiceCore& home) : home_(home) {}
  // The redirect switch (read under the service's lock).
  std::function<std::optional<CallRedirectTarget>()> redirectFor;
  // The loss switch for video frames (read under the service's lock).
  std::function<bool(uint32_t stream, uint32_t seq)> losesVideo;
  // The random loss of audio and video frames, as on a lossy link.
  std::function<bool()> losesMedia;
  // Told each new call's id as it starts to ring (called under the
  // service's lock).
  std::function<void(const std::string& callID)> rings;
  // Whether `owner` blocked `other` (read under the service's lock): a call
  // from a blocked caller rings out at the caller's end and never reaches
  // the callee, and the caller is not told why.
  std::function<bool(const std::string& owner, const std::string& other)> blocks;

  static bool handles(uint16_t type) {
    return type == 1 || type == 2 || type == 10 || type == 64 || type == 68 || type == 70 ||
           type == 74 || type == 75 || type == 76 || type == 78 || type == 79;
  }
  using Out = std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>;
  // False when the frame was not for this route (a heartbeat on a session
  // that is not media-only).
  bool onFrame(ConnectionRecord& from, std::span<const uint8_t> encoded, uint16_t type,
               uint8_t flags, uint32_t streamId, std::string_view payload,
               const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out,
               std::vector<std::vector<uint8_t>>& replies);
  // Sends the call's timeout (72) to both sides and forgets it; false for an
  // unknown call.
  bool timeOut(const std::string& callID, const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out);
  // The same for a call that still rings (neither answered, cancelled nor
  // ended); nothing for any other.
  void timeOutUnanswered(const std::string& callID, const std::vector<ConnectionRecord>& records,
                         std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out);
  // What `user` missed while it had no session: added to the replies of its
  // sign-in, after the ROUTE.
  void signedIn(const std::string& user, std::vector<std::vector<uint8_t>>& replies);
  // The audio and video frames relayed, in order.
  std::vector<ReceivedFrame> relayed() const { return relayed_; }
  // Whether `relayed` keeps the frames (ServiceOptions::keepRelayedMedia).
  bool keepsRelayed = true;
  // Takes over a call answered on `from`, which now sends the room's media
  // here; the callee's stream open comes next.
  void adopt(const std::string& callID, const std::string& room, const std::string& caller,
             const std::string& callee, ServiceCore& from);
  // A media frame of `room` from the instance the room's call is shared
  // with: to this instance's streams of the room.
  void relayFromPeer(const std::string& room, std::span<const uint8_t> encoded,
                     std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out);
  // Work to run once the service's lock is released (handing a call over).
  std::vector<std::function<void()>> takeLater() { return std::exchange(later_, {}); }

 private:
  struct Joined {
    std::string room;
    uint64_t session = 0;
  };
  struct Call {
    std::string caller, callee, room;
    std::string state =
        "ringing";  // "redirected" (adopted, not yet answered here), "answered", "ended"
    // The invite as sent, kept while the callee had no session to take it.
    std::string unreachedInvite;
    std::string endReason;  // why it ended, for a callee that was not reached
  };
  // A redirect answer for the call, when the switch is set; true when the
  // call moved to another instance.
  bool redirect(const std::string& callID, const Call& call, uint32_t streamId,
                std::vector<std::vector<uint8_t>>& replies);
  bool onSignal(ConnectionRecord& from, uint16_t type, uint32_t streamId, std::string_view payload,
                const std::vector<ConnectionRecord>& records,
                std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out,
                std::vector<std::vector<uint8_t>>& replies);
  // One frame to every signalling (not media-only) session of `user`.
  static void toUser(const std::string& user, std::vector<uint8_t> encoded,
                     const std::vector<ConnectionRecord>& records,
                     std::map<uint64_t, std::weak_ptr<Session>>& sessions, Out& out);
  // Marks a call ended with `reason`; false when it had ended already.
  static bool end(Call& call, const std::string& reason);
  std::map<std::string, Call> calls_;  // by call id
  uint64_t nextCall_ = 0;
  std::map<uint32_t, Joined> streams_;  // stream id -> its room and session
  std::vector<ReceivedFrame> relayed_;
  ServiceCore& home_;
  // Room -> the relay into the instance its call is shared with.
  std::map<std::string, std::shared_ptr<Session>> bridges_;
  std::vector<std::function<void()>> later_;
};

}  // namespace kandro::testing
