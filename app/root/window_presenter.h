// Brings a window to the person on their request (a clicked notification):
// shows it, also one started hidden or minimised, raises it and gives it the
// keyboard focus. Or only shows and raises it, when something the person did
// not ask for (a ringing call) must be seen without taking the keys they are
// typing elsewhere.
//
// Thread safety: main thread only, as the window it presents.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace kandro::root {

class WindowPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

 public:
  using QObject::QObject;

  QWindow* window() const { return window_; }
  void setWindow(QWindow* window);

  // Each does nothing without a window.
  Q_INVOKABLE void present();
  Q_INVOKABLE void reveal();

 signals:
  void windowChanged();

 private:
  QPointer<QWindow> window_;
};

}  // namespace kandro::root
