// The call's state and identity as the call view model publishes them:
// `CallInfo` names one call, `CallState` is the phase of the app's one call,
// and `SpeakerMode` / `LocalVideoMode` are the two choices the call controls
// cycle through. Plain values, compared member by member.
//
// Thread safety: values; distinct instances may be used on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

namespace kandro::calls {

struct CallInfo {
  // Empty for an outgoing call until the server acknowledges the invite.
  QString callID;
  QString peerID;
  // The room that carries the call's signalling (the chat's id).
  QString roomID;
  // "video" is a video call; every other text is a voice call.
  QString kind;
  // This side's media stream; 0 until one is assigned.
  uint32_t streamID = 0;

  bool isVideo() const { return kind == QStringLiteral("video"); }
  // Texts are compared after canonical composition, so that canonically
  // equivalent spellings are the same call.
  friend bool operator==(const CallInfo& a, const CallInfo& b);
};

class CallState {
 public:
  enum class Case { outgoing, incoming, connecting, active, ended, idle };

  CallState() = default;
  static CallState outgoing(CallInfo info) { return {Case::outgoing, std::move(info)}; }
  static CallState incoming(CallInfo info) { return {Case::incoming, std::move(info)}; }
  static CallState connecting(CallInfo info) { return {Case::connecting, std::move(info)}; }
  static CallState active(CallInfo info, bool hasVideo) {
    CallState s(Case::active, std::move(info));
    s.hasVideo_ = hasVideo;
    return s;
  }
  static CallState ended(QString reason) {
    CallState s;
    s.case_ = Case::ended;
    s.reason_ = std::move(reason);
    return s;
  }
  static CallState idle() { return {}; }

  Case kind() const { return case_; }
  bool is(Case c) const { return case_ == c; }
  // outgoing, incoming, connecting or active.
  bool isLive() const { return case_ != Case::ended && case_ != Case::idle; }
  // connecting or active: the call runs (nothing assigns connecting, but it
  // counts wherever a running call is looked for).
  bool isRunning() const { return case_ == Case::connecting || case_ == Case::active; }
  // The call of a live state; none for ended and idle.
  const CallInfo* info() const { return isLive() ? &info_ : nullptr; }
  bool hasVideo() const { return hasVideo_; }
  const QString& reason() const { return reason_; }

  // The one-line status of the call bar (a translation key, English source).
  QString statusText() const;
  // The log form: the case name, with its values in parentheses.
  QString describe() const;

  friend bool operator==(const CallState& a, const CallState& b);

 private:
  CallState(Case c, CallInfo info) : case_(c), info_(std::move(info)) {}

  Case case_ = Case::idle;
  CallInfo info_;
  bool hasVideo_ = false;
  QString reason_;
};

enum class SpeakerMode { quiet = 0, loud = 1, muted = 2 };
inline constexpr std::array<SpeakerMode, 3> kAllSpeakerModes = {
    SpeakerMode::quiet, SpeakerMode::loud, SpeakerMode::muted};
// None for every value but 0, 1 and 2.
std::optional<SpeakerMode> speakerModeFromRaw(int raw);

enum class LocalVideoMode { front, back, off };

}  // namespace kandro::calls
