#include "app/groups/group_info_task.h"

#include <utility>

#include <QPointer>

#include "app/groups/group_info_model.h"

namespace kandro::groups {

void GroupInfoTask::begin() {
  busy_ = true;
  errorText_.reset();
  emit changed();
}

void GroupInfoTask::end(std::optional<QString> failure) {
  busy_ = false;
  errorText_ = std::move(failure);
  emit changed();
  emit info_.chatChanged();
}

void GroupInfoTask::fail(const QString& failure) {
  errorText_ = failure;
  emit changed();
}

void GroupInfoTask::run(Operation op, std::function<void()> then) {
  begin();
  QPointer<GroupInfoTask> self(this);
  op([self, then](std::optional<QString> failure) {
    if (!self) return;
    const bool ok = !failure;
    self->end(std::move(failure));
    if (ok && then) then();
  });
}

}  // namespace kandro::groups
