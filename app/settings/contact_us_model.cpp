#include "app/settings/contact_us_model.h"

#include <QDesktopServices>
#include <QQmlEngine>
#include <QTimer>

#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/store/storage_service.h"

namespace kandro::settings {

ContactUsModel::ContactUsModel(QObject* parent)
    : QObject(parent), openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

void ContactUsModel::setVm(account::ChatSurface* vm) {
  if (vm == vm_) return;
  if (vm_) disconnect(vm_, nullptr, this, nullptr);
  vm_ = vm;
  if (vm_) {
    // A client comes and goes with the connection.
    connect(vm_, &account::ChatSurface::connectedChanged, this, &ContactUsModel::refresh);
    connect(vm_, &account::ChatSurface::selfIdChanged, this, &ContactUsModel::refresh);
  }
  emit vmChanged();
  refresh();
}

void ContactUsModel::refresh() {
  const QString account = vm_ ? vm_->moderationAccount() : QString();
  if (account == moderationAccount_) return;
  moderationAccount_ = account;
  emit moderationAccountChanged();
}

QString ContactUsModel::openChat() {
  refresh();
  if (moderationAccount_.isEmpty()) return {};
  store::StorageService& storage =
      app::givenOrProvided(storage_, qmlEngine(this), "the contact-us page");
  const store::ChatPtr chat = storage.chats().ensureChat(moderationAccount_.toStdString());
  if (!chat) return {};
  const QString id = QString::fromStdString(chat->id().toString());
  // The chat, made here, was announced by the store when it was saved: the
  // app state lists it before it is shown.
  app::AppNotifications& bus =
      app::givenOrProvided(notices_, qmlEngine(this), "the contact-us page");
  QTimer::singleShot(0, &bus, [&bus, id] { emit bus.showChat(id); });
  return id;
}

void ContactUsModel::openMail() {
  const QUrl url(QStringLiteral("mailto:") + supportEmail(), QUrl::StrictMode);
  if (!url.isValid() || !openUrl) return;
  const bool failed = !openUrl(url);
  if (failed == mailFailed_) return;
  mailFailed_ = failed;
  emit mailFailedChanged();
}

}  // namespace kandro::settings
