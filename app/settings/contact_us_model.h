// `ContactUsModel`: the "Contact Us" page's link to the service's support:
// the chat with the moderation account, offered while the client names one,
// and a mail to the support address.
//
// `openChat` reads the account afresh, finds or makes the direct chat with
// it in the store (which announces a chat it makes) and, on a later turn of
// the event loop, posts `showChat` (on the bus it was given, else the one its
// QML engine was given), which the root window answers by opening the chat.
//
// Thread safety: main thread only.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/account/chat_surface.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::settings {

inline constexpr const char* kSupportEmail = "support@kandro.app";

class ContactUsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::account::ChatSurface* vm READ vm WRITE setVm NOTIFY vmChanged)
  // Empty while there is no client or the server names no such account.
  Q_PROPERTY(QString moderationAccount READ moderationAccount NOTIFY moderationAccountChanged)
  Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)
  // True after a mail link that no program on this desktop took.
  Q_PROPERTY(bool mailFailed READ mailFailed NOTIFY mailFailedChanged)

 public:
  explicit ContactUsModel(QObject* parent = nullptr);

  account::ChatSurface* vm() const { return vm_; }
  void setVm(account::ChatSurface* vm);
  QString moderationAccount() const { return moderationAccount_; }
  QString supportEmail() const { return QString::fromLatin1(kSupportEmail); }
  bool mailFailed() const { return mailFailed_; }

  // Reads the moderation account again.
  Q_INVOKABLE void refresh();
  // Opens the chat with the moderation account; answers the chat's id, or
  // "" when there is no account (any more) and nothing is opened.
  Q_INVOKABLE QString openChat();
  // Hands the mail link to `openUrl`; nothing when it forms no URL.
  // `mailFailed` tells whether a program took it.
  Q_INVOKABLE void openMail();

  // The store the chat is found or made in; unset, the one its QML engine
  // was given.
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  // The bus the chat is announced on; unset, the one its QML engine was
  // given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_ = notices; }
  // Opens a URL and answers whether a program took it; the desktop's
  // handler unless set.
  std::function<bool(const QUrl&)> openUrl;

 signals:
  void vmChanged();
  void moderationAccountChanged();
  void mailFailedChanged();

 private:
  QPointer<account::ChatSurface> vm_;
  QString moderationAccount_;
  store::StorageService* storage_ = nullptr;
  app::AppNotifications* notices_ = nullptr;
  bool mailFailed_ = false;
};

}  // namespace kandro::settings
