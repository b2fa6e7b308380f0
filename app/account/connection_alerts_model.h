// `ConnectionAlertsModel`: the actions of the three connection alerts and the
// listener that turns an `accountNotice` notification into the third alert.
// The alerts themselves are bound to the chat view model's flags in QML.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/account/chat_surface.h"

namespace kandro::account {

class ConnectionAlertsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::account::ChatSurface* chatVM READ chatVM WRITE setChatVM NOTIFY chatVMChanged)

 public:
  explicit ConnectionAlertsModel(QObject* parent = nullptr);

  ChatSurface* chatVM() const { return chatVM_; }
  void setChatVM(ChatSurface* vm);

  // "Try again": resume the stored session.
  Q_INVOKABLE void tryAgain();
  // "Connect in standard mode": store an empty Encrypted Client Hello
  // configuration for the signed-in user id, then resume.
  Q_INVOKABLE void connectInStandardMode();

 signals:
  void chatVMChanged();

 private:
  void noticePosted(const QString& text);

  QPointer<ChatSurface> chatVM_;
};

}  // namespace kandro::account
