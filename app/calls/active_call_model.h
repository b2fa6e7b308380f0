// `ActiveCallModel`: what the active call screen shows beside the call
// model's own values — the peer's name, the call timer, the security line
// with its explanation and the clear-call banner, the controls' symbols and
// the self-view's position — and the screen's one-second tick.
//
// The tick: while the call is active, one repeating one-second timer on the
// call model's clock advances the timer and asks the call model to read the
// call's security again. Every published state runs the state handler: the
// first active value of a new call id restarts the count at 0, and the
// security is read at once. However often an active state is published, a
// screen has only one timer; it stops at the first second the call is no
// longer active and starts again when it is.
//
// The device's encryption state is the run's status's (the one its QML
// engine was given, or setE2EEStatus()) unless e2eeState was set.
//
// Thread safety: main thread only, like the call model it watches.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>

#include "app/calls/call_view_model.h"
#include "app/calls/device_turn_observers.h"
#include "app/state/state_clock.h"

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::calls {

class ActiveCallModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::calls::CallViewModel* callVM READ callVM WRITE setCallVM NOTIFY callVMChanged)
  // This device's end-to-end encryption state; follows the app's own until
  // written.
  Q_PROPERTY(QString e2eeState READ e2eeState WRITE setE2eeState NOTIFY changed)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
  Q_PROPERTY(bool active READ active NOTIFY changed)
  Q_PROPERTY(QString peerName READ peerName NOTIFY changed)
  Q_PROPERTY(QString initial READ initial NOTIFY changed)
  Q_PROPERTY(qint64 elapsedSeconds READ elapsedSeconds NOTIFY changed)
  Q_PROPERTY(QString timerText READ timerText NOTIFY changed)
  Q_PROPERTY(QString securitySymbol READ securitySymbol NOTIFY changed)
  Q_PROPERTY(double securityOpacity READ securityOpacity NOTIFY changed)
  Q_PROPERTY(QString securityExplanation READ securityExplanation NOTIFY changed)
  Q_PROPERTY(bool showClearBanner READ showClearBanner NOTIFY changed)
  Q_PROPERTY(QString micSymbol READ micSymbol NOTIFY changed)
  Q_PROPERTY(QString speakerSymbol READ speakerSymbol NOTIFY changed)
  Q_PROPERTY(QString cameraSymbol READ cameraSymbol NOTIFY changed)
  Q_PROPERTY(QString cameraLabel READ cameraLabel NOTIFY changed)
  Q_PROPERTY(QString micLabel READ micLabel NOTIFY changed)
  Q_PROPERTY(QString speakerLabel READ speakerLabel NOTIFY changed)
  Q_PROPERTY(QPointF pipFraction READ pipFraction NOTIFY pipChanged)
  Q_PROPERTY(bool isDragging READ isDragging NOTIFY pipChanged)
  // Whether the one-second tick runs (for the screen's tests).
  Q_PROPERTY(bool ticking READ ticking NOTIFY changed)

 public:
  explicit ActiveCallModel(QObject* parent = nullptr);
  ~ActiveCallModel() override;

  CallViewModel* callVM() const { return callVM_; }
  void setCallVM(CallViewModel* vm);
  QString e2eeState() const;
  void setE2eeState(const QString& state);
  // The status the state is read from (none: ""); it must outlive the model.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: a model the QML engine makes follows the status that
  // engine was given, unless one was set.
  void classBegin() override;
  void componentComplete() override {}
  bool compact() const { return compact_; }
  void setCompact(bool on);

  bool active() const;
  QString peerName() const;
  QString initial() const;
  qint64 elapsedSeconds() const { return elapsedSeconds_; }
  QString timerText() const;
  QString securitySymbol() const;
  double securityOpacity() const;
  QString securityExplanation() const;
  bool showClearBanner() const;
  QString micSymbol() const;
  QString speakerSymbol() const;
  QString cameraSymbol() const;
  QString cameraLabel() const;
  QString micLabel() const;
  QString speakerLabel() const;
  QPointF pipFraction() const { return pipFraction_; }
  bool isDragging() const { return isDragging_; }
  bool ticking() const { return tick_ != nullptr; }
  const DeviceTurnObserver& deviceTurn() const { return deviceTurn_; }
  const InterfaceTurnObserver& interfaceTurn() const { return interfaceTurn_; }

  // The banner's "Continue without encryption": no banner for this call.
  Q_INVOKABLE void continueWithoutEncryption();
  // The self-view's centre in an area of `width` × `height`.
  Q_INVOKABLE QPointF pipCentre(double width, double height) const;
  // A drag of the self-view: each change with the translation so far, then
  // its end. The self-view stays where it is released.
  Q_INVOKABLE void dragChanged(double dx, double dy, double width, double height);
  Q_INVOKABLE void dragEnded();

 signals:
  void callVMChanged();
  void changed();
  void pipChanged();

 private:
  void handleCallState();
  void secondTick();
  QString currentCallID() const;

  QPointer<CallViewModel> callVM_;
  DeviceTurnObserver deviceTurn_;
  InterfaceTurnObserver interfaceTurn_;
  QMetaObject::Connection stateConnection_;
  QMetaObject::Connection flagsConnection_;
  std::optional<QString> e2eeOverride_;
  app::E2EEStatus* e2eeStatus_ = nullptr;
  QMetaObject::Connection e2eeConnection_;
  bool compact_ = false;
  qint64 elapsedSeconds_ = 0;
  std::optional<QString> lastActiveCallID_;
  std::optional<QString> clearAcceptedCallID_;
  state::TimerPtr tick_;
  QPointF pipFraction_;
  bool isDragging_ = false;
  QPointF dragStartFraction_;
};

}  // namespace kandro::calls
