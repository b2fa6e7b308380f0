// `CallSignalling`: the call operations of `CallViewModel`, owned by it:
// placing, acknowledging, consenting and cancelling outgoing calls; the
// invites, their holds after a connect and the caller's cancels; answering
// (also an answer that waits for the transport) and declining; joining the
// media once the peer answered; and the endings: the user's hang-up, the
// endings the SDK reports, the app state's call-status answer and the loss
// of the transport. Every step changes the call's state through the
// model's `CallLinks::assign`, so that its observer runs.
//
// Time: the invite's watchdog and the one-shot work run on the model's
// clock and go with the model.
//
// Thread safety: main thread only, like its model.
#pragma once

#include <cstdint>
#include <map>

#include <QString>

#include <functional>
#include <memory>

#include "app/calls/call_history_writer.h"
#include "app/calls/call_links.h"
#include "app/calls/call_media.h"
#include "app/calls/call_rooms.h"
#include "app/calls/call_sounds.h"
#include "app/calls/call_state.h"
#include "app/calls/clear_call_consent.h"
#include "app/state/state_clock.h"
#include "app/store/value.h"

namespace kandro::calls {

class CallSignalling {
 public:
  static constexpr double kCancelRaceWindow = 10.0;
  static constexpr double kInviteAckTimeoutSeconds = 15.0;
  static constexpr double kRingTimeoutSeconds = 60.0;
  static constexpr double kReturnToIdleSeconds = 2.0;
  static constexpr double kReconnectHoldWindow = 3.0;
  static constexpr double kInviteHoldSeconds = 0.3;
  static constexpr double kRingDelaySeconds = 0.5;
  static constexpr double kCancelRetrySeconds = 0.1;

  // User texts of the endings.
  static const QString kCouldNotStart;
  static const QString kCouldNotReachServer;
  static const QString kConnectionLost;
  static const QString kNoMedia;
  static const QString kNoRoomToAnswer;

  struct Inputs {
    // This side's stream id of a call, never 0; none (or 0): uniform in
    // 1 … 2^32-1.
    std::function<uint32_t()> newStreamId;
    // Where a failed set-up of a call's own transport is reported (room id,
    // operation, reason); none: the log only.
    std::function<void(const QString&, const QString&, const QString&)> reportEscalation;
  };

  // The call's media, its history rows, the user's say over unencrypted
  // calls and the sounds are the model's; they and everything in `links`
  // outlive the signalling.
  CallSignalling(CallLinks links, CallMedia& media, CallHistoryWriter& history,
                 ClearCallConsent& consent, CallSounds& sounds, Inputs inputs);

  // --- outgoing calls
  void startCall(const QString& peerID, const QString& roomID, const QString& kind);
  void onInviteAck(const QString& callID, const QString& peerID, const QString& roomID,
                   const QString& kind);
  void handleConsentRequest(const QString& roomID, const QString& reason);
  void confirmClearCall();
  void cancelOutgoing();

  // --- incoming calls
  void onCallInvite(const QString& callID, const QString& peerID, const QString& roomID,
                    const QString& kind);
  void handleCallCancelled(const QString& callID, const QString& reason);
  void performAnswer();
  void decline();
  void joinCallMedia(const QString& callID);
  // The app state's connect handler, after every successful connect.
  void queryPushOriginCall();

  // --- endings
  void hangUp();
  void transportDisconnected();
  void applyCallStatus(const QString& callID, const QString& status);
  void handleCallEnded(const QString& callID, const QString& reason);
  void handleCallTimeout(const QString& callID, const QString& reason);
  // The client's report that a call's own transport or its held invite
  // failed: logged and reported, then `handleEscalationFailure`.
  void handleEscalationFailed(const QString& roomID, const QString& operation,
                              const QString& reason);
  // Ends the current call with "connection_failed" when the report concerns
  // it: its room, or an empty room id. Nothing without a client.
  void handleEscalationFailure(const QString& roomID);
  // Hangs up the running call and ends it with `reason` (the transport's
  // loss and the media watchdogs). Nothing without a client.
  void endWithHangUp(const QString& reason);

  // --- what the model hears and asks
  // A client was handed over: the invites of the next seconds are held as
  // after a connect.
  void clientHandedOver();
  // Within the hold that follows a connect.
  bool inConnectHold() const;
  // A call started to ring: its minute of ringing runs from now.
  void armRingTimeout(const QString& callID);
  // The call ended: an answer waiting for the transport goes with it.
  void dropPendingAnswer() { answerPending_ = false; }
  bool answerPending() const { return answerPending_; }
  // This side's stream of the current (or last) call.
  uint32_t localStreamID() const { return localStreamID_; }
  const CallRooms& rooms() const { return rooms_; }

 private:
  void armInviteAckWatchdog(const QString& roomID);
  void inviteAckTimedOut(const QString& roomID);
  void inviteWasEncrypted(const QString& callID);
  void releaseHeldInvite(const QString& callID, const QString& peerID, const QString& kind,
                         const CallInfo& info);
  bool endCallIfCurrent(const QString& callID, const QString& reason);
  void retryCancelledCallEnd(const QString& callID, const QString& reason, int attempt);
  void pruneRecentlyCancelledCallIDs();
  void ringTimedOut(const QString& callID);
  void scheduleReturnToIdle();
  // Stops the call's media; an invite stops waiting for its acknowledgement.
  void stopMedia();
  uint32_t chooseStreamId();

  CallLinks links_;
  CallMedia& media_;
  CallHistoryWriter& history_;
  ClearCallConsent& consent_;
  CallSounds& sounds_;
  Inputs inputs_;
  CallRooms rooms_;
  store::Date lastConnectedAt_;
  bool transportConnected_ = false;
  bool answerPending_ = false;
  std::map<QString, store::Date> recentlyCancelledCallIDs_;
  // Counts the endings; a return to idle acts only on its own ending.
  uint64_t endingNumber_ = 0;
  uint32_t localStreamID_ = 0;
  state::TimerPtr inviteAckWatchdog_;
};

}  // namespace kandro::calls
