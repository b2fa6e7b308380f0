// Whether the system saves power: power-profiles-daemon's active profile is
// "power-saver". `follow()` reads it once on the system bus and follows its
// property changes; without the daemon (or a bus) it stays off. Each change
// is told through `changed` (the animated pictures, the media bubbles' clips
// and GIFs). The app's start makes one and gives it to its engine; a test
// makes its own and sets it.
//
// Thread safety: main thread only.
#pragma once

#include <QObject>

namespace kandro::media {

class PowerSaver : public QObject {
  Q_OBJECT

 public:
  explicit PowerSaver(QObject* parent = nullptr);

  // Starts following the daemon (later calls do nothing); needs the
  // application object.
  void follow();

  // Whether the system saves power, as last heard from the daemon.
  bool on() const { return on_; }
  // What the daemon says; tests say it themselves. Tells `changed` of a
  // change only.
  void setOn(bool on);

 signals:
  void changed(bool on);

 private:
  bool following_ = false;
  bool on_ = false;
};

}  // namespace kandro::media
