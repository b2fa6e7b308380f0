// `MediaSettingsModel`: the state of the "Microphone and Camera" page. It
// reads the default microphone and the cameras from the app's
// `MediaDeviceSource` when made and at every `refresh()` (the page calls it
// when shown, and the model itself when the app becomes active again), and
// stores the camera choice at once.
//
// There is no capture permission on this desktop: access reads "allowed"
// whenever a device of that kind is present.
//
// Thread safety: main thread only.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/settings/media_devices.h"

namespace kandro::settings {

class MediaSettingsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool microphoneAllowed READ microphoneAllowed NOTIFY devicesChanged)
  Q_PROPERTY(bool cameraAllowed READ cameraAllowed NOTIFY devicesChanged)
  // The default input's name, or "—" when it cannot be read.
  Q_PROPERTY(QString microphoneName READ microphoneName NOTIFY devicesChanged)
  // Always the calls' rate.
  Q_PROPERTY(QString sampleRateText READ sampleRateText CONSTANT)
  // The note on a microphone that does not run at the calls' rate; empty
  // otherwise.
  Q_PROPERTY(QString rateNote READ rateNote NOTIFY devicesChanged)
  // The picker's entries: "System default" (id "") first, then each camera.
  Q_PROPERTY(QStringList cameraNames READ cameraNames NOTIFY devicesChanged)
  Q_PROPERTY(QStringList cameraIds READ cameraIds NOTIFY devicesChanged)
  Q_PROPERTY(QString cameraId READ cameraId WRITE setCameraId NOTIFY cameraIdChanged)
  // The entry of the stored choice; -1 while that camera is not connected.
  Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY cameraIdChanged)

 public:
  explicit MediaSettingsModel(QObject* parent = nullptr);

  bool microphoneAllowed() const { return microphone_.has_value(); }
  bool cameraAllowed() const { return !cameras_.empty(); }
  QString microphoneName() const;
  QString sampleRateText() const { return formatRate(kCallSampleRate); }
  QString rateNote() const;
  QStringList cameraNames() const;
  QStringList cameraIds() const;
  QString cameraId() const { return cameraId_; }
  void setCameraId(const QString& id);
  int cameraIndex() const;

  Q_INVOKABLE void refresh();

 signals:
  void devicesChanged();
  void cameraIdChanged();

 private:
  std::optional<Microphone> microphone_;
  std::vector<Camera> cameras_;
  QString cameraId_;
};

}  // namespace kandro::settings
