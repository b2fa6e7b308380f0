#include "app/groups/group_members_model.h"

#include <algorithm>
#include <utility>

#include <QPointer>

#include "app/chat/chatlist/chat_list_rules.h"
#include "app/groups/group_info_rules.h"
#include "app/groups/group_service.h"
#include "app/texts/localized.h"

namespace kandro::groups {

GroupMembersModel::GroupMembersModel(QObject* parent) : QAbstractListModel(parent) {}

GroupMembersModel::~GroupMembersModel() = default;

int GroupMembersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(members_.size());
}

QHash<int, QByteArray> GroupMembersModel::roleNames() const {
  return {{UserIdRole, "userId"},
          {NameRole, "name"},
          {ShowsIdRole, "showsId"},
          {InitialRole, "initial"},
          {RoleLabelRole, "roleLabel"}};
}

QString GroupMembersModel::memberName(const std::string& userId) const {
  if (userId == selfId_) return chat::localized("You");
  if (contactName_) {
    if (auto name = contactName_(userId)) return *name;
  }
  return QString::fromStdString(userId);
}

QVariant GroupMembersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const app::GroupMemberWire& m = members_[static_cast<std::size_t>(index.row())];
  const QString name = memberName(m.userId);
  switch (role) {
    case UserIdRole:
      return QString::fromStdString(m.userId);
    case NameRole:
      return name;
    case ShowsIdRole:
      return name != QString::fromStdString(m.userId);
    case InitialRole:
      return chat::avatarInitial(name);
    case RoleLabelRole:
      if (m.role == "member") return QString();
      return chat::localized(m.role == "owner" ? "owner" : "admin");
    default:
      return {};
  }
}

void GroupMembersModel::loadMembers(bool reset) {
  if (!chat_ || !service_ || !myRole(*chat_) || loading_) return;
  loading_ = true;
  if (reset) listedCount_ = chat_->groupMembers();
  emit stateChanged();
  QPointer<GroupMembersModel> self(this);
  const std::optional<std::uint64_t> mark = reset ? std::nullopt : nextMark_;
  service_->management().loadMembers(
      chat_->peerKandroId(), mark,
      [self, reset](std::optional<GroupMemberPage> page, GroupFailure failure) {
        if (!self) return;
        if (page) {
          self->takePage(reset, std::move(page->members), page->next);
        } else if (self->chat_->kind() == store::ChatKind::channel &&
                   !isAdmin(myRole(*self->chat_))) {
          self->hidden_ = true;
        } else {
          self->errorText_ = self->service_->failureText(failure.reason);
          emit self->failed(*self->errorText_);
        }
        self->loading_ = false;
        emit self->stateChanged();
        if (std::exchange(self->reloadAfterPage_, false)) self->loadMembers(true);
      });
}

void GroupMembersModel::followCount(store::ChatPtr chat) {
  if (!chat || !listedCount_ || chat->groupMembers() == *listedCount_ || nextMark_) return;
  chat_ = std::move(chat);
  if (loading_) {
    reloadAfterPage_ = true;
    return;
  }
  loadMembers(true);
}

void GroupMembersModel::takePage(bool reset, std::vector<app::GroupMemberWire> page,
                                 std::optional<std::uint64_t> next) {
  beginResetModel();
  if (reset) members_.clear();
  for (app::GroupMemberWire& entry : page) {
    auto held = std::find_if(members_.begin(), members_.end(), [&](const app::GroupMemberWire& m) {
      return m.userId == entry.userId;
    });
    if (held != members_.end()) {
      *held = std::move(entry);
    } else {
      members_.push_back(std::move(entry));
    }
  }
  nextMark_ = next;
  endResetModel();
}

}  // namespace kandro::groups
