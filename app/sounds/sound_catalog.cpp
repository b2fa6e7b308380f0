#include "app/sounds/sound_catalog.h"

#include "app/platform/stored_settings.h"

namespace kandro::sounds {

namespace {

struct ChoiceInfo {
  const char* raw;
  const char* display;
  const char* resource;  // nullptr: plays nothing
  bool localised;
};

// In the order of `SoundChoice`.
constexpr std::array<ChoiceInfo, kSoundChoiceCount> kChoices = {{
    {"kandroNotification", "Kandro", "message_received", false},
    {"messageSent", "Kandro Sent", "message_sent", false},
    {"chime", "Chime", "chime", true},
    {"pop", "Pop", "pop", true},
    {"callRing", "Call Ring", "call_ring", true},
    {"callEnd", "Call End", "call_end", true},
    {"drop", "Drop", "snd_drop", false},
    {"blip", "Blip", "snd_blip", false},
    {"bubble", "Bubble", "snd_bubble", false},
    {"glass", "Glass", "snd_glass", false},
    {"knock", "Knock", "snd_knock", false},
    {"ping", "Ping", "snd_ping", false},
    {"tap", "Tap", "snd_tap", false},
    {"marimba", "Marimba", "snd_marimba", false},
    {"swish", "Swish", "snd_swish", false},
    {"tick", "Tick", "snd_tick", false},
    {"pluck", "Pluck", "snd_pluck", false},
    {"rise", "Rise", "snd_rise", false},
    {"none", "None (Silent)", nullptr, true},
}};

const ChoiceInfo& info(SoundChoice choice) { return kChoices.at(static_cast<size_t>(choice)); }

}  // namespace

QString rawValue(NotificationSoundEvent event) {
  switch (event) {
    case NotificationSoundEvent::messageSent:
      return QStringLiteral("messageSent");
    case NotificationSoundEvent::incomingCall:
      return QStringLiteral("incomingCall");
    case NotificationSoundEvent::callEnded:
      return QStringLiteral("callEnded");
    case NotificationSoundEvent::message:
      break;
  }
  return QStringLiteral("message");
}

QString titleKey(NotificationSoundEvent event) {
  switch (event) {
    case NotificationSoundEvent::messageSent:
      return QStringLiteral("Message Sent");
    case NotificationSoundEvent::incomingCall:
      return QStringLiteral("Incoming Call");
    case NotificationSoundEvent::callEnded:
      return QStringLiteral("Call Ended / Cancelled");
    case NotificationSoundEvent::message:
      break;
  }
  return QStringLiteral("New Message");
}

SoundChoice defaultChoice(NotificationSoundEvent event) {
  switch (event) {
    case NotificationSoundEvent::messageSent:
      return SoundChoice::messageSent;
    case NotificationSoundEvent::incomingCall:
      return SoundChoice::callRing;
    case NotificationSoundEvent::callEnded:
      return SoundChoice::callEnd;
    case NotificationSoundEvent::message:
      break;
  }
  return SoundChoice::kandroNotification;
}

QString choiceKey(NotificationSoundEvent event) {
  return app::stored::kSoundChoice.keyFor(rawValue(event));
}

QString vibrationKey(NotificationSoundEvent event) {
  return app::stored::kVibration.keyFor(rawValue(event));
}

SoundChoice soundChoiceAt(int ordinal) { return static_cast<SoundChoice>(ordinal); }

QString rawValue(SoundChoice choice) { return QLatin1String(info(choice).raw); }

std::optional<SoundChoice> soundChoiceFromRaw(const QString& raw) {
  for (int i = 0; i < kSoundChoiceCount; ++i) {
    if (raw == QLatin1String(kChoices[static_cast<size_t>(i)].raw)) {
      return soundChoiceAt(i);
    }
  }
  return std::nullopt;
}

QString displayName(SoundChoice choice) { return QString::fromUtf8(info(choice).display); }

bool displayNameIsLocalised(SoundChoice choice) { return info(choice).localised; }

std::optional<QString> resourceName(SoundChoice choice) {
  const char* resource = info(choice).resource;
  return resource ? std::optional<QString>(QLatin1String(resource)) : std::nullopt;
}

bool soundsEnabled(const QSettings& settings) {
  const QVariant v = settings.value(app::stored::kSoundsEnabled.name());
  return !v.isValid() || v.toBool();
}

double soundVolume(const QSettings& settings) {
  const QVariant v = settings.value(app::stored::kSoundVolume.name());
  bool ok = false;
  const double volume = v.toDouble(&ok);
  return v.isValid() && ok ? volume : app::stored::kSoundVolume.fallback;
}

SoundChoice storedChoice(const QSettings& settings, NotificationSoundEvent event) {
  const QVariant v = settings.value(choiceKey(event));
  return soundChoiceFromRaw(v.toString()).value_or(defaultChoice(event));
}

}  // namespace kandro::sounds
