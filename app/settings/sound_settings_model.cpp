#include "app/settings/sound_settings_model.h"

#include <algorithm>

#include <QCoreApplication>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/sounds/notification_sounds.h"

namespace kandro::settings {

namespace {

using sounds::kAllEvents;
using sounds::NotificationSoundEvent;
using sounds::SoundChoice;

bool validEvent(int event) { return event >= 0 && event < static_cast<int>(kAllEvents.size()); }

QString shownName(SoundChoice choice) {
  const QString name = sounds::displayName(choice);
  if (!sounds::displayNameIsLocalised(choice)) {
    return name;
  }
  return QCoreApplication::translate("SoundChoice", name.toUtf8().constData());
}

}  // namespace

SoundSettingsModel::SoundSettingsModel(QObject* parent) : QObject(parent) {
  const auto settings = app::openUserSettings();
  soundEnabled_ = sounds::soundsEnabled(*settings);
  volume_ = sounds::soundVolume(*settings);
  for (size_t i = 0; i < kAllEvents.size(); ++i) {
    choices_[i] = sounds::storedChoice(*settings, kAllEvents[i]);
    vibrations_[i] =
        app::stored::read(*settings, app::stored::kVibration, sounds::rawValue(kAllEvents[i]));
  }
}

void SoundSettingsModel::setNotificationsSoundEnabled(bool on) {
  app::stored::write(*app::openUserSettings(), app::stored::kSoundsEnabled, on);
  if (soundEnabled_ != on) {
    soundEnabled_ = on;
    emit changed();
  }
}

void SoundSettingsModel::setVolume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume_ != volume) {
    volume_ = volume;
    emit changed();
  }
}

void SoundSettingsModel::volumeDragStarted() {
  app::stored::write(*app::openUserSettings(), app::stored::kSoundVolume, volume_);
}

void SoundSettingsModel::volumeDragEnded() {
  app::stored::write(*app::openUserSettings(), app::stored::kSoundVolume, volume_);
  sounds::NotificationSounds::playChoice(SoundChoice::kandroNotification);
}

QString SoundSettingsModel::vibrationState() const {
  const bool all = std::all_of(vibrations_.begin(), vibrations_.end(), [](bool v) { return v; });
  const bool any = std::any_of(vibrations_.begin(), vibrations_.end(), [](bool v) { return v; });
  if (all) {
    return QStringLiteral("allOn");
  }
  return any ? QStringLiteral("partial") : QStringLiteral("allOff");
}

void SoundSettingsModel::setAllVibrations(bool on) {
  const auto settings = app::openUserSettings();
  for (NotificationSoundEvent event : kAllEvents) {
    settings->setValue(sounds::vibrationKey(event), on);
  }
  vibrations_.fill(on);
  emit changed();
}

QStringList SoundSettingsModel::eventTitles() const {
  QStringList titles;
  for (NotificationSoundEvent event : kAllEvents) {
    titles << QCoreApplication::translate("NotificationSoundEvent",
                                          sounds::titleKey(event).toUtf8().constData());
  }
  return titles;
}

QStringList SoundSettingsModel::soundNames() const {
  QStringList names;
  for (int i = 0; i < sounds::kSoundChoiceCount; ++i) {
    names << shownName(sounds::soundChoiceAt(i));
  }
  return names;
}

QStringList SoundSettingsModel::eventSoundNames() const {
  QStringList names;
  for (SoundChoice c : choices_) {
    names << shownName(c);
  }
  return names;
}

QList<int> SoundSettingsModel::eventChoices() const {
  QList<int> list;
  for (SoundChoice c : choices_) {
    list << static_cast<int>(c);
  }
  return list;
}

QList<bool> SoundSettingsModel::eventVibrations() const {
  return QList<bool>(vibrations_.begin(), vibrations_.end());
}

void SoundSettingsModel::setChoice(int event, int sound) {
  if (!validEvent(event) || sound < 0 || sound >= sounds::kSoundChoiceCount) {
    return;
  }
  const SoundChoice choice = sounds::soundChoiceAt(sound);
  choices_[static_cast<size_t>(event)] = choice;
  app::openUserSettings()->setValue(sounds::choiceKey(kAllEvents[static_cast<size_t>(event)]),
                                    sounds::rawValue(choice));
  emit changed();
  sounds::NotificationSounds::playChoice(choice);
}

void SoundSettingsModel::setVibration(int event, bool on) {
  if (!validEvent(event)) {
    return;
  }
  vibrations_[static_cast<size_t>(event)] = on;
  app::openUserSettings()->setValue(sounds::vibrationKey(kAllEvents[static_cast<size_t>(event)]),
                                    on);
  emit changed();
}

}  // namespace kandro::settings
