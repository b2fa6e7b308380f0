// The catalogue of the app's sounds: the four sound events, the nineteen
// selectable sounds, their names and resources, and the stored settings that
// choose among them ("kandro_sound_choice_<event>", the master switch and the
// volume).
//
// Thread safety: free functions, safe from any thread; the settings readers
// open the user settings, so call them where QSettings may be used.
#pragma once

#include <array>
#include <optional>

#include <QSettings>
#include <QString>

namespace kandro::sounds {

enum class NotificationSoundEvent { message, messageSent, incomingCall, callEnded };

enum class SoundChoice {
  kandroNotification,
  messageSent,
  chime,
  pop,
  callRing,
  callEnd,
  drop,
  blip,
  bubble,
  glass,
  knock,
  ping,
  tap,
  marimba,
  swish,
  tick,
  pluck,
  rise,
  none,
};

inline constexpr std::array kAllEvents = {
    NotificationSoundEvent::message, NotificationSoundEvent::messageSent,
    NotificationSoundEvent::incomingCall, NotificationSoundEvent::callEnded};
inline constexpr int kSoundChoiceCount = 19;

QString rawValue(NotificationSoundEvent event);
// The English title, which is also the translation key ("New Message", ...).
QString titleKey(NotificationSoundEvent event);
SoundChoice defaultChoice(NotificationSoundEvent event);
// The settings keys of the event's sound and vibration (`stored::kSoundChoice`
// and `stored::kVibration` with the event's raw value).
QString choiceKey(NotificationSoundEvent event);
QString vibrationKey(NotificationSoundEvent event);

SoundChoice soundChoiceAt(int ordinal);
QString rawValue(SoundChoice choice);
// Exactly a raw value (case-sensitive); none for any other text.
std::optional<SoundChoice> soundChoiceFromRaw(const QString& raw);
// The English display name ("Kandro", "Chime", "None (Silent)", ...).
QString displayName(SoundChoice choice);
// Whether the display name is translated ("Kandro", "Kandro Sent" and the
// twelve short names are not).
bool displayNameIsLocalised(SoundChoice choice);
// The sound file's name without ".wav"; none for `none`.
std::optional<QString> resourceName(SoundChoice choice);
// The outgoing call's ringback, the one sound that is no choice.
inline constexpr const char* kRingbackResource = "call_ringback";

// Off only when the master switch is stored as false.
bool soundsEnabled(const QSettings& settings);
double soundVolume(const QSettings& settings);
// The stored choice of the event; absent or unknown text gives its default.
SoundChoice storedChoice(const QSettings& settings, NotificationSoundEvent event);

}  // namespace kandro::sounds
