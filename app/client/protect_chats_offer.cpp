#include "app/client/protect_chats_offer.h"

#include "app/client/app_paths.h"

namespace kandro::app {

bool protectChatsOfferDue(const QString& state, const QString& backupState, double offeredAt,
                          double now) {
  return state == QLatin1String("ready") && backupState == QLatin1String("none") &&
         now - offeredAt > kProtectChatsOfferInterval;
}

double protectChatsOfferedAt() {
  return openUserSettings()->value(QLatin1String(kProtectChatsOfferedAtKey), 0.0).toDouble();
}

void storeProtectChatsOfferedAt(double when) {
  openUserSettings()->setValue(QLatin1String(kProtectChatsOfferedAtKey), when);
}

}  // namespace kandro::app
