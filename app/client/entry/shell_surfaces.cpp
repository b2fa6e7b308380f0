#include "app/client/entry/shell_surfaces.h"

#include <QTimer>

#include "app/client/app_notifications.h"
#include "app/store/storage_service.h"

namespace kandro::entry {

StoreAppSurface::StoreAppSurface(QObject* parent) : root::AppSurface(parent) {}

void StoreAppSurface::start() {
  auto& bus = app::AppNotifications::instance();
  connect(&bus, &app::AppNotifications::chatMessagesUpdated, this, &StoreAppSurface::reload);
  connect(&bus, &app::AppNotifications::chatDeleted, this, &StoreAppSurface::reload);
  connect(&bus, &app::AppNotifications::kandroClientConnected, this, &StoreAppSurface::reload);
  reload();
}

void StoreAppSurface::reload() {
  QList<root::ChatSummary> rows;
  for (const store::ChatPtr& chat : store::StorageService::shared().allChats()) {
    root::ChatSummary row;
    row.id = QString::fromStdString(chat->id().toString());
    row.title = QString::fromStdString(store::StorageService::shared().displayTitle(*chat));
    const std::string kind = chat->kindRaw();
    row.kind = kind == "group" || kind == "channel" ? QString::fromStdString(kind)
                                                    : QStringLiteral("direct");
    row.hasGroupState = chat->groupState().has_value();
    row.unreadCount = static_cast<int>(chat->unreadCount());
    rows.append(row);
  }
  chats_ = std::move(rows);
  emit chatsChanged();
}

void StoreAppSurface::acceptTerms() {
  QTimer::singleShot(0, this, [this] { emit termsAcceptFinished(false); });
}

void IdleCallSurface::startCall(const QString& peerId, const QString&, const QString&) {
  if (logHandler) {
    logHandler(QStringLiteral("✗ call to %1 not started: calls are not available yet").arg(peerId));
  }
}

}  // namespace kandro::entry
