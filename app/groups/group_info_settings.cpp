#include "app/groups/group_info_settings.h"

#include "app/groups/group_info_model.h"
#include "app/groups/group_service.h"

namespace kandro::groups {

bool GroupInfoSettings::showsAddBy() const {
  return info_.access()->isOwner() && !info_.isChannel();
}

QString GroupInfoSettings::addBy() const {
  const store::ChatPtr c = info_.chat();
  const bool members = c && c->groupAddBy() == std::optional<std::string>("members");
  return QString::fromLatin1(members ? "members" : "admins");
}

bool GroupInfoSettings::notificationsOn() const {
  const store::ChatPtr c = info_.chat();
  return c && c->groupNotify().value_or(false);
}

void GroupInfoSettings::setNotifications(bool on) {
  if (!info_.service() || info_.task()->busy()) return;
  const std::string room = info_.roomId().toStdString();
  GroupService* service = info_.service();
  info_.task()->run(
      [service, room, on](auto done) { service->management().setNotifications(room, on, done); },
      {});
}

void GroupInfoSettings::chooseAddBy(const QString& value) {
  if (!info_.service() || info_.task()->busy() || value == addBy()) return;
  const std::string room = info_.roomId().toStdString();
  GroupService* service = info_.service();
  info_.task()->run([service, room, v = value.toStdString()](
                        auto done) { service->management().setSettings(room, v, done); },
                    {});
}

}  // namespace kandro::groups
