#include "app/groups/group_info_invite.h"

#include <utility>

#include <QPointer>

#include "app/groups/group_info_model.h"
#include "app/groups/group_service.h"

namespace kandro::groups {

QString GroupInfoInvite::link() const { return link_ ? link_->urlString() : QString(); }

bool GroupInfoInvite::keyed() const { return link_ && !link_->key.value_or(std::string()).empty(); }

void GroupInfoInvite::fetch() {
  if (!info_.service()) return;
  info_.task()->begin();
  QPointer<GroupInfoInvite> self(this);
  info_.service()->invites().inviteLink(
      info_.roomId().toStdString(), false,
      [self](std::optional<GroupLink> link, GroupFailure failure) {
        if (!self) return;
        if (!link)
          return self->info_.task()->end(self->info_.service()->failureText(failure.reason));
        self->info_.task()->end(std::nullopt);
        self->link_ = std::move(link);
        emit self->changed();
      });
}

void GroupInfoInvite::close() {
  if (!link_) return;
  link_.reset();
  emit changed();
}

}  // namespace kandro::groups
