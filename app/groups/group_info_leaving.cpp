#include "app/groups/group_info_leaving.h"

#include <optional>
#include <string>

#include <QPointer>

#include "app/groups/group_info_model.h"
#include "app/groups/group_service.h"

namespace kandro::groups {
namespace {

constexpr const char* kTransferFirst = "transfer ownership first";

}  // namespace

void GroupInfoLeaving::setPickSuccessor(bool on) {
  if (on == pickSuccessor_) return;
  pickSuccessor_ = on;
  emit changed();
}

void GroupInfoLeaving::leave() {
  if (!info_.service()) return;
  info_.task()->begin();
  leaveGroup();
}

void GroupInfoLeaving::leaveGroup() {
  QPointer<GroupInfoLeaving> self(this);
  info_.service()->leaveRoom(
      info_.roomId().toStdString(), [self](std::optional<std::string> reason) {
        if (!self) return;
        if (!reason) {
          self->info_.task()->end(std::nullopt);
          emit self->info_.dismissRequested();
        } else if (*reason == kTransferFirst) {
          self->info_.task()->end(std::nullopt);
          self->setPickSuccessor(true);
        } else {
          self->info_.task()->end(self->info_.service()->failureText(*reason));
        }
      });
}

void GroupInfoLeaving::deleteGroup() {
  if (!info_.service()) return;
  GroupService* service = info_.service();
  const std::string room = info_.roomId().toStdString();
  QPointer<GroupInfoLeaving> self(this);
  info_.task()->run([service, room](auto done) { service->deleteRoom(room, done); },
                    [self] {
                      if (self) emit self->info_.dismissRequested();
                    });
}

void GroupInfoLeaving::chooseNewOwner(const QString& userId) {
  setPickSuccessor(false);
  QPointer<GroupInfoLeaving> self(this);
  info_.memberActions()->setRoleOf(userId, "owner", [self] {
    if (self) self->leave();
  });
}

}  // namespace kandro::groups
