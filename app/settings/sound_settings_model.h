// `SoundSettingsModel`: the state of the "Sounds" page and of its per-event
// pages. It reads the sound settings once when made, stores every edit at
// once (the volume only when a drag begins and ends) and plays previews
// through the sound module, whatever the master switch says.
//
// Events and sounds are addressed by their index in the catalogue's order
// (`NotificationSoundEvent`, `SoundChoice`).
//
// Thread safety: main thread only.
#pragma once

#include <array>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/platform/stored_settings.h"
#include "app/sounds/sound_catalog.h"

namespace kandro::settings {

class SoundSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool notificationsSoundEnabled READ notificationsSoundEnabled WRITE
                 setNotificationsSoundEnabled NOTIFY changed)
  Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY changed)
  // "allOn", "allOff" or "partial".
  Q_PROPERTY(QString vibrationState READ vibrationState NOTIFY changed)
  Q_PROPERTY(QStringList eventTitles READ eventTitles CONSTANT)
  // The display names of the nineteen sounds, `none` last.
  Q_PROPERTY(QStringList soundNames READ soundNames CONSTANT)
  // The display name of each event's sound, in event order.
  Q_PROPERTY(QStringList eventSoundNames READ eventSoundNames NOTIFY changed)
  // Each event's sound (its index) and vibration flag, in event order.
  Q_PROPERTY(QList<int> eventChoices READ eventChoices NOTIFY changed)
  Q_PROPERTY(QList<bool> eventVibrations READ eventVibrations NOTIFY changed)

 public:
  explicit SoundSettingsModel(QObject* parent = nullptr);

  bool notificationsSoundEnabled() const { return soundEnabled_; }
  void setNotificationsSoundEnabled(bool on);
  double volume() const { return volume_; }
  // Moves the slider; stores nothing.
  void setVolume(double volume);
  Q_INVOKABLE void volumeDragStarted();
  // Stores the volume and previews the "Kandro" sound at it.
  Q_INVOKABLE void volumeDragEnded();

  QString vibrationState() const;
  // The master switch: sets all four flags.
  Q_INVOKABLE void setAllVibrations(bool on);

  QStringList eventTitles() const;
  QStringList soundNames() const;
  QStringList eventSoundNames() const;
  QList<int> eventChoices() const;
  QList<bool> eventVibrations() const;

  // Stores the sound and previews it.
  Q_INVOKABLE void setChoice(int event, int sound);
  Q_INVOKABLE void setVibration(int event, bool on);

 signals:
  void changed();

 private:
  bool soundEnabled_ = true;
  double volume_ = app::stored::kSoundVolume.fallback;
  std::array<sounds::SoundChoice, 4> choices_{};
  std::array<bool, 4> vibrations_{};
};

}  // namespace kandro::settings
