// `ConnectionAlertsModel`: the actions of the three connection alerts and the
// listener that turns an `accountNotice` notification into the third alert.
// The alerts themselves are bound to the chat view model's flags in QML.
// It hears the notices of the bus it is made with; one the QML engine makes
// hears those of the bus that engine was given (app/client/engine_services.h),
// if any.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>

#include "app/account/chat_surface.h"
#include "app/client/followed_notices.h"

namespace kandro::account {

class ConnectionAlertsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(kandro::account::ChatSurface* chatVM READ chatVM WRITE setChatVM NOTIFY chatVMChanged)

 public:
  explicit ConnectionAlertsModel(QObject* parent = nullptr);
  // `notices` must outlive the model.
  explicit ConnectionAlertsModel(app::AppNotifications& notices, QObject* parent = nullptr);

  ChatSurface* chatVM() const { return chatVM_; }
  void setChatVM(ChatSurface* vm);

  // "Try again": resume the stored session.
  Q_INVOKABLE void tryAgain();
  // "Connect in standard mode": store an empty Encrypted Client Hello
  // configuration for the signed-in user id, then resume.
  Q_INVOKABLE void connectInStandardMode();

  void classBegin() override;
  void componentComplete() override {}

 signals:
  void chatVMChanged();

 private:
  void noticePosted(const QString& text);

  QPointer<ChatSurface> chatVM_;
  app::FollowedNotices notices_{[this](app::AppNotifications& bus) {
    connect(&bus, &app::AppNotifications::accountNotice, this,
            &ConnectionAlertsModel::noticePosted);
  }};
};

}  // namespace kandro::account
