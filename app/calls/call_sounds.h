// `CallSounds`: the ring, the ringback and the end-of-call sound as the call
// view model plays them. `AppCallSounds` plays through the app's sound module;
// tests count the calls.
//
// Thread safety: main thread only.
#pragma once

namespace kandro::calls {

class CallSounds {
 public:
  virtual ~CallSounds() = default;
  // Ends any ring, then loops the incoming-call ring.
  virtual void startRinging() = 0;
  virtual void stopRinging() = 0;
  // Loops the outgoing ringback, replacing a previous one.
  virtual void playRingback() = 0;
  // Stops the ringback and lets its player go.
  virtual void stopRingback() = 0;
  // The sound chosen for a call's end (silent when sounds are off).
  virtual void playCallEnded() = 0;
};

class AppCallSounds final : public CallSounds {
 public:
  void startRinging() override;
  void stopRinging() override;
  void playRingback() override;
  void stopRingback() override;
  void playCallEnded() override;
};

}  // namespace kandro::calls
