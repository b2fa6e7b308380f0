// `ActivitySignals`: what this device tells a peer of the user's activity in
// the open chat: typing (repeated every 3.5 s while the text changes, ended
// 5.0 s after the last change or when the text is empty), recording audio or
// video (repeated every 3.5 s until it stops), and the presence poll of the
// chat on screen (every 60 s while the application is active).
//
// Thread safety: main thread only; its timers run there and stop with it.
#pragma once

#include <map>
#include <string>

#include "app/client/callback_payloads.h"
#include "app/state/receipts.h"
#include "app/state/screen_state.h"
#include "app/state/state_context.h"

namespace kandro::state {

class ActivitySignals {
 public:
  static constexpr double kTypingRepeatSeconds = 3.5;
  static constexpr double kTypingStopSeconds = 5.0;
  static constexpr double kRecordingRepeatSeconds = 3.5;
  static constexpr double kPresencePollSeconds = 60.0;

  ActivitySignals(StateContext& context, const ScreenState& screen, Receipts& receipts)
      : context_(context), screen_(screen), receipts_(receipts) {}

  // The chat came on screen: its receipts go out and its peer's presence is
  // asked now and then.
  void startPresencePolling(const store::Chat& chat);
  void stopChatSignals(const store::Chat& chat);
  void scheduleTypingStop(const std::string& text, const std::string& peer);
  void stopTyping(const std::string& peer);
  void startRecordingSignal(app::PeerActivity activity, const std::string& peer);
  void stopRecordingSignal(const std::string& peer);

 private:
  bool sendTyping(const std::string& peer, bool typing);

  StateContext& context_;
  const ScreenState& screen_;
  Receipts& receipts_;
  TimerPtr presenceTimer_;
  std::map<std::string, Date> typingSentAt_;
  std::map<std::string, TimerPtr> typingStopWork_;
  std::map<std::string, TimerPtr> recordingTimers_;
};

}  // namespace kandro::state
