#include "app/client/protect_chats_offer.h"

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {

bool protectChatsOfferDue(const QString& state, const QString& backupState, double offeredAt,
                          double now) {
  return state == QLatin1String("ready") && backupState == QLatin1String("none") &&
         now - offeredAt > kProtectChatsOfferInterval;
}

double protectChatsOfferedAt() {
  return stored::read(*openUserSettings(), stored::kProtectChatsOfferedAt);
}

void storeProtectChatsOfferedAt(double when) {
  stored::write(*openUserSettings(), stored::kProtectChatsOfferedAt, when);
}

}  // namespace kandro::app
