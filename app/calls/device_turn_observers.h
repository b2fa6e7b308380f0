// The turn of the device and the orientation of the interface as the active
// call screen keeps them. A desktop has no sensor that turns either: both
// start at 0 and stay there, and the device observer never writes a line.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

namespace kandro::calls {

class DeviceTurnObserver : public QObject {
  Q_OBJECT
  Q_PROPERTY(double degrees READ degrees NOTIFY degreesChanged)

 public:
  explicit DeviceTurnObserver(QObject* parent = nullptr) : QObject(parent) {}
  double degrees() const { return degrees_; }

  // Where the observer would write its diagnostic lines.
  std::function<void(const QString&)> onLog;

 signals:
  void degreesChanged();

 private:
  double degrees_ = 0;
};

class InterfaceTurnObserver : public QObject {
  Q_OBJECT
  Q_PROPERTY(int orientation READ orientation NOTIFY orientationChanged)

 public:
  explicit InterfaceTurnObserver(QObject* parent = nullptr) : QObject(parent) {}
  int orientation() const { return orientation_; }

 signals:
  void orientationChanged();

 private:
  int orientation_ = 0;
};

}  // namespace kandro::calls
