// The rules of the call screens that do not depend on a view: where the
// self-view sits, which name a peer is shown by, the texts of the call timer,
// the history durations, the end reasons and the encryption line, the call
// window's compact layout and scale, the floating bar's text, the consent
// question of an unencrypted call, the call controls' symbols and the call
// history rows. The QML screens show what these answer.
//
// Thread safety: pure functions; any thread (the texts are translated with
// the application's translators, which are installed on the main thread).
#pragma once

#include <cstdint>
#include <optional>

#include <QPointF>
#include <QSizeF>
#include <QString>

#include "app/calls/call_state.h"
#include "app/store/call_history_entry.h"
#include "app/store/value.h"

namespace kandro::store {
class StorageService;
}

namespace kandro::calls {

// --- the self-view of a video call

// Where the self-view starts, as fractions of the screen's width and height.
inline constexpr QPointF kPipStartFraction{0.85, 0.12};

// The self-view's centre in an area of `area` for the fractions `fraction`:
// kept 76 × 120 points (49 × 84 compact) inside the edges and a further 80
// points above the bottom; when the bounds cross, the lower one wins.
QPointF pipCentre(QSizeF area, QPointF fraction, bool compact);
// A fraction kept in 0 … 1; not a number gives 0.
double clampFraction(double v);
// The fractions after a drag of `translation` that began at `start`.
QPointF dragFraction(QPointF start, QSizeF translation, QSizeF area);

// --- names

// The name a call screen shows for a peer: the contact's display name when it
// has one, else its stored given name (even an empty one), else the peer id.
QString peerDisplayName(const std::optional<QString>& displayName,
                        const std::optional<QString>& givenName, const QString& peerID);
// The same rule over the stored contact of `peerID` in `storage`; no store:
// the peer id.
QString peerDisplayName(const QString& peerID, store::StorageService* storage);
// The avatar's letter: the first character of `name` in upper case.
QString initialOf(const QString& name);

// --- times

// The running call's timer: minutes and seconds, the minutes not limited to
// two digits and no hour field ("59:59", "100:00"). Negative counts show 00:00.
QString callTimerText(int64_t seconds);
// A history entry's duration: the nearest whole second (halves away from
// zero) as "m:ss". Not a number, a negative or an out-of-range duration
// shows "0:00".
QString formatDuration(double seconds);

// --- endings

// The title of the ended screen for an end reason, compared exactly; any
// other reason (free texts included) gives "Call ended".
QString endedTitle(const QString& reason);

// --- encryption of a running call

// The symbol of the security line: none while `security` is empty,
// "lock.fill" for "pending" and "encrypted", "lock.open.fill" for every
// other answer (so a value the screen does not know never claims a lock).
QString securitySymbol(const QString& security);
// 0.5 while "pending", else 1.
double securityOpacity(const QString& security);
// The sentence of the "Encryption" alert, naming the peer.
QString securityExplanation(const QString& security, const QString& peerName);
// Whether the "This call is not encrypted" banner shows: the call runs in the
// clear, its first second is over, this device's encryption is "ready", and
// the user has not chosen to go on without encryption for this call.
bool showsClearBanner(const QString& security, int64_t elapsedSeconds, const QString& e2eeState,
                      const std::optional<QString>& clearAcceptedCallID,
                      const QString& currentCallID);
// The message of the consent question before an unencrypted outgoing call.
QString consentReasonText(const QString& reason);

// --- the call window

// The small layout: under 440 wide or under 340 high.
bool callWindowIsCompact(QSizeF window);
// The scale of a screen laid out at 420 × 600 in `window`: never enlarged.
double callWindowScale(QSizeF window);
inline constexpr QSizeF kCallScreenSize{420, 600};

// --- the floating call bar

// The bar's time: minutes and seconds since `connectedAt` while the call is
// active and connected, else the state's status line.
QString callBarText(const CallState& state, std::optional<store::Date> connectedAt,
                    store::Date now);

// --- the call controls

SpeakerMode nextSpeakerMode(SpeakerMode mode);
QString speakerSymbol(SpeakerMode mode);
QString micSymbol(bool muted);
QString cameraSymbol(LocalVideoMode mode);
// What the controls say they are to a screen reader: the state and what a
// click does.
QString micLabel(bool muted);
QString speakerLabel(SpeakerMode mode);
QString cameraLabel(LocalVideoMode mode);

// --- the call history

// The status icon of a history row by status and direction.
QString historyIconName(store::CallHistoryStatus status, bool isOutgoing);
// "red", "blue" or "green".
QString historyIconColor(store::CallHistoryStatus status, bool isOutgoing);
// The duration of a completed call, else the status word.
QString historyDetailText(store::CallHistoryStatus status, double duration);
// "video.fill" for exactly "video", else "phone.fill".
QString historyKindSymbol(const QString& kind);
// Whether an entry matches a search: the name or the peer id contains the
// text, case-insensitively; an empty text matches every entry.
bool historyMatches(const QString& displayName, const QString& peerID, const QString& search);

}  // namespace kandro::calls
