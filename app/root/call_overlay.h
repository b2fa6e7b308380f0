// `CallOverlay`: the ringing-call or call-ended overlay over the main window.
// It shows while a call rings here, and after a call ends that rang here
// ("ended"); a call placed from here ends without it.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/calls/call_surface.h"

namespace kandro::root {

class CallOverlay : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the root view model")
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  // "incoming", "ended" or "".
  Q_PROPERTY(QString kind READ kind NOTIFY changed)

 public:
  using QObject::QObject;

  bool shown() const;
  QString kind() const;
  void setCallVM(calls::CallSurface* vm);
  // The call model moved from `from` to `to`.
  void transition(calls::CallSurface::State from, calls::CallSurface::State to);

 signals:
  void changed();

 private:
  QPointer<calls::CallSurface> callVM_;
  bool callEndedHere_ = false;
};

}  // namespace kandro::root
