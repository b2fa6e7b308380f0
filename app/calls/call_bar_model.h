// `CallBarModel`: the floating call bar's content — whether the bar shows
// (a call being placed, connecting or active), the call's symbol, the peer's
// id and the time or status text, refreshed once a second on the call
// model's clock while the bar shows — and its end button.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/calls/call_view_model.h"
#include "app/state/state_clock.h"

namespace kandro::calls {

class CallBarModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::calls::CallViewModel* callVM READ callVM WRITE setCallVM NOTIFY changed)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString peerId READ peerId NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)

 public:
  explicit CallBarModel(QObject* parent = nullptr) : QObject(parent) {}

  CallViewModel* callVM() const { return callVM_; }
  void setCallVM(CallViewModel* vm);
  bool shown() const;
  QString symbol() const;
  QString peerId() const;
  QString text() const;

  // The end button: cancels a call being placed, hangs up any other.
  Q_INVOKABLE void end();

 signals:
  void changed();

 private:
  void follow();

  QPointer<CallViewModel> callVM_;
  QMetaObject::Connection connection_;
  state::TimerPtr refresh_;
};

}  // namespace kandro::calls
