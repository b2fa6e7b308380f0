// `CallViewModel`: the app's call model, made once by `AppModels` and kept for
// the life of the app. It holds the state of the one call that can exist at a
// time, publishes it through `CallSurface`, registers the call events on
// the current client, and through its parts runs every call operation:
// placing, acknowledging,
// consenting and cancelling outgoing calls; ringing, answering and declining
// incoming ones; the endings, the watchdogs and the call history row that
// every finished call leaves in the store.
//
// Every assignment of the state runs `setState`'s observer afterwards, which
// rings, plays the ringback, stamps the call's start and connect times and,
// at the end of a call, plays the end sound and records the history row.
//
// The model's parts own their state: `CallSignalling` runs the call
// operations, `CallMedia` the media of a call and the controls,
// `CallHistoryWriter` the history rows, `ClearCallConsent` the user's say
// over unencrypted calls and `OneShotTimers` the one-shot work.
//
// Time: every timer runs on the injected `state::StateClock`, and no timer
// outlives the model.
//
// Thread safety: main thread only; the media's own exceptions are those of
// `CallMedia`.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "app/calls/call_client.h"
#include "app/calls/call_history_writer.h"
#include "app/calls/call_links.h"
#include "app/calls/call_media.h"
#include "app/calls/call_media_devices.h"
#include "app/calls/call_signalling.h"
#include "app/calls/call_sounds.h"
#include "app/calls/call_state.h"
#include "app/calls/call_surface.h"
#include "app/calls/clear_call_consent.h"
#include "app/calls/one_shot_timers.h"
#include "app/media/video/local_preview_feed.h"
#include "app/media/video/remote_video_feed.h"
#include "app/state/state_clock.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::calls {

using store::Date;

struct CallViewModelDeps {
  // Required; outlives the model.
  state::StateClock* clock = nullptr;
  // The store of the history rows; none: no history is written or counted.
  store::StorageService* storage = nullptr;
  // None: the app's sound module.
  std::shared_ptr<CallSounds> sounds;
  // This side's stream id of a call, never 0; none: uniform in 1 … 2^32-1.
  std::function<uint32_t()> newStreamId;
  // The client behind the object the root window hands to `attachClient`
  // (the chat view model); none or a null answer: no client.
  std::function<std::shared_ptr<CallClient>(QObject*)> clientOf;
  // Where a failed set-up of a call's own transport is reported (room id,
  // operation, reason); none: the model's log only.
  std::function<void(const QString&, const QString&, const QString&)> reportEscalation;
  // The monotonic clock of received-media lateness and the drop lines;
  // none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> mediaClock;
  // The microphone, speaker and camera of the calls; none: calls carry no
  // media of their own (received frames are still checked and counted).
  std::shared_ptr<CallMediaDevices> media;
  // Hands the memory an ended call freed back to the system, a moment after
  // its media stopped; none: `releaseFreedMemory()` (freed_memory.h).
  std::function<void()> releaseFreedMemory;
};

// The base class is named in full: the QML type description finds a type's
// base by its full name, and without it the QML tools see none of its members.
class CallViewModel final : public kandro::calls::CallSurface {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the call model is made by the app")
  Q_PROPERTY(bool isMicMuted READ isMicMuted WRITE setMicMuted NOTIFY flagsChanged)
  Q_PROPERTY(
      bool isCallUIMinimized READ isCallUIMinimized WRITE setCallUIMinimized NOTIFY flagsChanged)
  Q_PROPERTY(QString callSecurity READ callSecurity NOTIFY flagsChanged)
  Q_PROPERTY(QString clearCallReason READ clearCallReasonText NOTIFY flagsChanged)
  Q_PROPERTY(QString clearIncomingCallID READ clearIncomingCallIDText NOTIFY flagsChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
  // The call of the screens: its ids, whether it carries video, the controls'
  // choices and the media the screens show.
  Q_PROPERTY(QString callID READ callIDText NOTIFY callStateChanged)
  Q_PROPERTY(QString roomID READ roomIDText NOTIFY callStateChanged)
  Q_PROPERTY(bool hasVideo READ stateHasVideo NOTIFY callStateChanged)
  Q_PROPERTY(int speakerMode READ speakerModeIndex NOTIFY flagsChanged)
  Q_PROPERTY(int localVideoMode READ localVideoModeIndex NOTIFY flagsChanged)
  Q_PROPERTY(bool microphoneSeemsSilent READ microphoneSeemsSilent NOTIFY flagsChanged)
  Q_PROPERTY(QString localCameraID READ localCameraIDText NOTIFY flagsChanged)
  // The running video call found no camera to send from.
  Q_PROPERTY(bool cameraMissing READ cameraMissing NOTIFY flagsChanged)
  Q_PROPERTY(kandro::media::VideoDecoderHandle* remoteVideo READ remoteVideo NOTIFY flagsChanged)
  Q_PROPERTY(
      kandro::media::CameraSessionHandle* cameraSession READ cameraSession NOTIFY flagsChanged)

 public:
  explicit CallViewModel(CallViewModelDeps deps, std::shared_ptr<CallClient> client = nullptr,
                         QObject* parent = nullptr);
  ~CallViewModel() override;

  // --- the call's state and the model's parts
  const CallState& callState() const { return state_; }
  CallSignalling& signalling() { return signalling_; }
  CallMedia& media() { return media_; }
  const CallMedia& media() const { return media_; }
  CallHistoryWriter& history() { return history_; }
  const ClearCallConsent& consent() const { return consent_; }
  ClearCallConsent& consent() { return consent_; }
  // Sets the call's state; the observer runs afterwards. The parts change
  // the state through it; the screens' tests set the states no flow reaches
  // (connecting) with it (call_state_driver.h).
  void assignState(CallState next);
  // The clock of the model's timers, for the screens' own ticks.
  state::StateClock* clock() const { return deps_.clock; }

  // --- published flags and the call of the screens: its ids, whether it
  // carries video, the controls' choices and the media the screens show
  bool isMicMuted() const { return media_.isMicMuted(); }
  void setMicMuted(bool on) { media_.setMicMuted(on); }
  bool isCallUIMinimized() const { return isCallUIMinimized_; }
  void setCallUIMinimized(bool on);
  QString callSecurity() const { return media_.callSecurity(); }
  // The consent's question and unencrypted invite: "" for none.
  QString clearCallReasonText() const { return consent_.clearCallReason().value_or(QString()); }
  QString clearIncomingCallIDText() const {
    return consent_.clearIncomingCallID().value_or(QString());
  }
  QString statusText() const { return state_.statusText(); }
  QString callIDText() const { return state_.info() ? state_.info()->callID : QString(); }
  QString roomIDText() const { return state_.info() ? state_.info()->roomID : QString(); }
  bool stateHasVideo() const { return state_.is(CallState::Case::active) && state_.hasVideo(); }
  int speakerModeIndex() const { return static_cast<int>(media_.speakerMode()); }
  int localVideoModeIndex() const { return static_cast<int>(media_.video().mode()); }
  bool microphoneSeemsSilent() const { return media_.microphoneSeemsSilent(); }
  QString localCameraIDText() const { return media_.video().cameraID().value_or(QString()); }
  bool cameraMissing() const { return media_.video().cameraMissing(); }
  // The peer's video decoder as the screens pass it on; null while the call
  // has none.
  media::VideoDecoderHandle* remoteVideo() { return media_.video().remoteVideo(); }
  // The camera whose frames the self-view shows; null without a camera the
  // preview can follow.
  media::CameraSessionHandle* cameraSession() { return media_.video().cameraSession(); }

  // --- the controls (`CallMedia`)
  Q_INVOKABLE void toggleMute() { media_.toggleMute(); }
  Q_INVOKABLE void cycleSpeakerMode() { media_.cycleSpeakerMode(); }
  Q_INVOKABLE void cycleLocalVideo() { media_.cycleLocalVideo(); }

  // --- client wiring
  void setClient(std::shared_ptr<CallClient> client) { client_ = std::move(client); }
  // Registers the call events on the current client; nothing without one.
  void attachClient();
  // The root window's form: the client behind `source` becomes the current
  // one (`CallViewModelDeps::clientOf`), then `attachClient()`; invites in
  // the next seconds are held as after a connect.
  void attachClient(QObject* source) override;
  // Receives every log line as "[Call] " + message (also on standard output).
  Q_INVOKABLE void log(const QString& message);

  // --- the screens' call operations (`CallSignalling`)
  Q_INVOKABLE void startCall(const QString& peerID, const QString& roomID,
                             const QString& kind) override {
    signalling_.startCall(peerID, roomID, kind);
  }
  Q_INVOKABLE void confirmClearCall() { signalling_.confirmClearCall(); }
  Q_INVOKABLE void cancelOutgoing() { signalling_.cancelOutgoing(); }
  Q_INVOKABLE void performAnswer() { signalling_.performAnswer(); }
  void answer() override { signalling_.performAnswer(); }
  Q_INVOKABLE void decline() override { signalling_.decline(); }
  Q_INVOKABLE void hangUp() override { signalling_.hangUp(); }
  // Counted in the model's store.
  int unseenMissedCallCount() const override { return history_.unseenMissedCount(); }

 signals:
  void flagsChanged();
  void callStateChanged();

 private:
  // What the parts are given of the model: its state, its client, its log,
  // its flags, its clock and its timers.
  CallLinks links();
  // The current client, or null when there is none or it is gone.
  CallClient* liveClient() const;
  // Runs after every assignment of the state.
  void handleTransition(const CallState& from, const CallState& to);
  void publishSurface();

  CallViewModelDeps deps_;
  std::shared_ptr<CallSounds> sounds_;
  std::shared_ptr<CallClient> client_;
  CallState state_;
  bool isCallUIMinimized_ = false;
  ClearCallConsent consent_;
  // The history rows of the calls; `historyWritten` after each one saved.
  CallHistoryWriter history_;
  CallMedia media_;
  CallSignalling signalling_;
  // Declared last, so that it goes first: no one-shot work runs while the
  // parts go.
  OneShotTimers timers_;
};

}  // namespace kandro::calls
