#include "app/groups/group_info_model.h"

#include <QQmlEngine>
#include <QTimer>

#include "app/chat/chat_view_model.h"
#include "app/chat/chatlist/chat_list_rules.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/groups/group_info_rules.h"
#include "app/groups/group_service.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {
namespace {

constexpr const char* kTransferFirst = "transfer ownership first";

QString text(const std::optional<std::string>& value) {
  return QString::fromStdString(value.value_or(std::string()));
}

}  // namespace

GroupInfoModel::GroupInfoModel(QObject* parent)
    : QObject(parent), storage_(nullptr), notices_([this](app::AppNotifications& bus) {
        connect(&bus, &app::AppNotifications::chatMessagesUpdated, this, [this](const QString& id) {
          if (id == chatId_) emit chatChanged();
        });
      }) {
  members_.setContactName([this](const std::string& id) { return contactName(id); });
  connect(&members_, &GroupMembersModel::failed, this, [this](const QString& failure) {
    errorText_ = failure;
    emit stateChanged();
  });
  connect(&members_, &QAbstractItemModel::modelReset, this, &GroupInfoModel::membersChanged);
  listenToStore();
}

void GroupInfoModel::setStorage(store::StorageService* storage) {
  storage_ = storage;
  listenToStore();
}

void GroupInfoModel::classBegin() {
  notices_.followEngineOf(this);
  if (storage_ != nullptr) return;
  if (auto* given = app::providedByEngine<store::StorageService>(qmlEngine(this))) {
    setStorage(given);
  }
}

void GroupInfoModel::listenToStore() {
  if (!storage_) return storeChanges_.reset();
  storeChanges_.listen(storage().announcements(), [this](const store::StoreChange& change) {
    for (const auto& entry : change.chats) {
      if (QString::fromStdString(entry.first.toString()) == chatId_) emit chatChanged();
    }
  });
}

GroupInfoModel::~GroupInfoModel() = default;

state::AppViewModel* GroupInfoModel::appViewModel() const { return appVM_.data(); }
chat::ChatViewModel* GroupInfoModel::chatViewModel() const { return chatVM_.data(); }

void GroupInfoModel::setAppViewModel(state::AppViewModel* app) {
  if (app == appVM_) return;
  disconnect(chatsConnection_);
  disconnect(contactsConnection_);
  appVM_ = app;
  if (appVM_) {
    chatsConnection_ =
        connect(appVM_, &state::AppViewModel::chatsChanged, this, &GroupInfoModel::chatChanged);
    contactsConnection_ = connect(appVM_, &state::AppViewModel::contactsChanged, this,
                                  &GroupInfoModel::membersChanged);
  }
  setService(app ? dynamic_cast<GroupService*>(app->groupHost()) : nullptr);
  emit modelsChanged();
}

void GroupInfoModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  if (chatVM_) {
    setSelfId(chatVM_->session().selfId().toStdString());
    connect(&chatVM_->session(), &chat::SessionView::selfIdChanged, this,
            [this] { setSelfId(chatVM_->session().selfId().toStdString()); });
  }
  setProfiles(chatVM_ ? &chatVM_->profileStore() : nullptr);
  emit modelsChanged();
}

void GroupInfoModel::setProfiles(profile::ProfileStore* profiles) {
  if (profiles == profiles_) return;
  disconnect(profilesConnection_);
  profiles_ = profiles;
  if (profiles_) {
    profilesConnection_ = connect(&profiles_->peers(), &profile::PeerProfiles::peersChanged, this,
                                  &GroupInfoModel::membersChanged);
  }
  emit membersChanged();
}

void GroupInfoModel::setService(GroupService* service) {
  service_ = service;
  members_.setService(service);
}

void GroupInfoModel::setSelfId(std::string selfId) {
  selfId_ = std::move(selfId);
  members_.setSelfId(selfId_);
  emit membersChanged();
}

void GroupInfoModel::setChatId(const QString& id) {
  if (id == chatId_) return;
  chatId_ = id;
  members_.setChat(chat());
  emit chatChanged();
}

store::ChatPtr GroupInfoModel::chat() const {
  const std::optional<store::Uuid> id = store::Uuid::parse(chatId_.toStdString());
  return id ? storage().chat(*id) : nullptr;
}

std::optional<std::string> GroupInfoModel::role() const {
  const store::ChatPtr c = chat();
  return c ? myRole(*c) : std::nullopt;
}

store::ContactPtr GroupInfoModel::contactOf(const std::string& userId) const {
  if (!appVM_) return nullptr;
  for (const store::ContactPtr& contact : appVM_->contacts()) {
    if (contact->kandroId() == userId) return contact;
  }
  return nullptr;
}

std::optional<QString> GroupInfoModel::contactName(const std::string& userId) const {
  const store::ContactPtr contact = contactOf(userId);
  if (!contact || !contact->displayName()) return std::nullopt;
  return QString::fromStdString(*contact->displayName());
}

QString GroupInfoModel::roomId() const {
  const store::ChatPtr c = chat();
  return c ? QString::fromStdString(c->peerKandroId()) : QString();
}

bool GroupInfoModel::isChannel() const {
  const store::ChatPtr c = chat();
  return c && c->kind() == store::ChatKind::channel;
}

QString GroupInfoModel::screenTitle() const {
  return chat::localized(isChannel() ? "Channel Info" : "Group Info");
}

QString GroupInfoModel::groupTitle() const {
  const store::ChatPtr c = chat();
  return c ? QString::fromStdString(c->title()) : QString();
}

QString GroupInfoModel::initial() const { return chat::avatarInitial(groupTitle()); }

QString GroupInfoModel::subtitle() const {
  const store::ChatPtr c = chat();
  const QString count = QString::number(c ? c->groupMembers().value_or(0) : 0);
  return isChannel() ? chat::localizedWith("Channel · %lld subscribers", count)
                     : chat::localizedWith("Group · %lld members", count);
}

QString GroupInfoModel::description() const {
  const store::ChatPtr c = chat();
  return c ? text(c->groupDesc()) : QString();
}

QString GroupInfoModel::stateLine() const {
  const store::ChatPtr c = chat();
  if (!c || !c->groupState()) return {};
  if (*c->groupState() == "deleted") {
    return chat::localized(isChannel() ? "This channel was deleted" : "This group was deleted");
  }
  return chat::localized("You are no longer here");
}

bool GroupInfoModel::hasRole() const { return role().has_value(); }
bool GroupInfoModel::isOwner() const { return role() == std::optional<std::string>("owner"); }
bool GroupInfoModel::isAdminRole() const { return isAdmin(role()); }

bool GroupInfoModel::mayAddMembers() const {
  const store::ChatPtr c = chat();
  return c && canAddMembers(myRole(*c), *c);
}

bool GroupInfoModel::showsAddBy() const { return isOwner() && !isChannel(); }

QString GroupInfoModel::addBy() const {
  const store::ChatPtr c = chat();
  const bool members = c && c->groupAddBy() == std::optional<std::string>("members");
  return QString::fromLatin1(members ? "members" : "admins");
}

bool GroupInfoModel::notificationsOn() const {
  const store::ChatPtr c = chat();
  return c && c->groupNotify().value_or(false);
}

QString GroupInfoModel::membersHeader() const {
  return chat::localized(isChannel() ? "Subscribers" : "Members");
}
QString GroupInfoModel::addLabel() const {
  return chat::localized(isChannel() ? "Add Subscribers" : "Add Members");
}
QString GroupInfoModel::leaveLabel() const {
  return chat::localized(isChannel() ? "Leave Channel" : "Leave Group");
}
QString GroupInfoModel::leaveMessage() const {
  return chat::localized(isChannel() ? "You will stop receiving this channel's posts."
                                     : "You will stop receiving this group's messages.");
}
QString GroupInfoModel::deleteLabel() const {
  return chat::localized(isChannel() ? "Delete Channel" : "Delete Group");
}
QString GroupInfoModel::deleteMessage() const {
  return chat::localized(isChannel() ? "The channel, its posts and files are removed for every "
                                       "subscriber at once. This cannot be undone."
                                     : "The group, its messages and files are removed for every "
                                       "member at once. This cannot be undone.");
}
QString GroupInfoModel::removeTitle() const {
  return chat::localized(isChannel() ? "Remove from Channel" : "Remove from Group");
}

QStringList GroupInfoModel::memberIds() const {
  QStringList ids;
  for (const app::GroupMemberWire& m : members_.members()) ids << QString::fromStdString(m.userId);
  return ids;
}

void GroupInfoModel::setPickSuccessor(bool on) {
  if (on == pickSuccessor_) return;
  pickSuccessor_ = on;
  emit stateChanged();
}

QString GroupInfoModel::inviteLink() const {
  return inviteLink_ ? inviteLink_->urlString() : QString();
}

bool GroupInfoModel::inviteLinkKeyed() const {
  return inviteLink_ && !inviteLink_->key.value_or(std::string()).empty();
}

const app::GroupMemberWire* GroupInfoModel::listed(const std::string& userId) const {
  for (const app::GroupMemberWire& m : members_.members()) {
    if (m.userId == userId) return &m;
  }
  return nullptr;
}

void GroupInfoModel::beginTask() {
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
}

void GroupInfoModel::endTask(std::optional<QString> failure) {
  busy_ = false;
  errorText_ = std::move(failure);
  emit stateChanged();
  emit chatChanged();
}

void GroupInfoModel::runAction(Operation op, std::function<void()> then) {
  beginTask();
  QPointer<GroupInfoModel> self(this);
  op([self, then](std::optional<QString> failure) {
    if (!self) return;
    const bool ok = !failure;
    self->endTask(std::move(failure));
    if (ok && then) then();
  });
}

void GroupInfoModel::refresh() {
  if (!service_) return;
  const std::string room = roomId().toStdString();
  if (room.empty()) return;
  QPointer<GroupInfoModel> self(this);
  service_->loadInfo({room}, [self] {
    if (!self) return;
    emit self->chatChanged();
    self->members_.setChat(self->chat());
    self->members_.loadMembers(true);
  });
}

void GroupInfoModel::setNotifications(bool on) {
  if (!service_ || busy_) return;
  const std::string room = roomId().toStdString();
  GroupService* service = service_;
  runAction([service, room, on](auto done) { service->setNotifications(room, on, done); }, {});
}

void GroupInfoModel::chooseAddBy(const QString& value) {
  if (!service_ || busy_ || value == addBy()) return;
  const std::string room = roomId().toStdString();
  GroupService* service = service_;
  runAction(
      [service, room, v = value.toStdString()](auto done) { service->setSettings(room, v, done); },
      {});
}

void GroupInfoModel::fetchInviteLink() {
  if (!service_) return;
  beginTask();
  QPointer<GroupInfoModel> self(this);
  service_->inviteLink(roomId().toStdString(), false,
                       [self](std::optional<GroupLink> link, GroupFailure failure) {
                         if (!self) return;
                         if (!link)
                           return self->endTask(self->service_->failureText(failure.reason));
                         self->endTask(std::nullopt);
                         self->inviteLink_ = std::move(link);
                         emit self->inviteLinkChanged();
                       });
}

void GroupInfoModel::closeInviteLink() {
  if (!inviteLink_) return;
  inviteLink_.reset();
  emit inviteLinkChanged();
}

QVariantMap GroupInfoModel::memberCard(const QString& userId) const {
  const app::GroupMemberWire* member = listed(userId.toStdString());
  if (!member) return {};
  const store::ContactPtr contact = contactOf(member->userId);
  profile::ProfileDraft profile;
  if (profiles_) {
    const auto& drafts = profiles_->peers().drafts();
    if (auto it = drafts.find(userId); it != drafts.end()) profile = it->second;
  }
  const MemberDetails details =
      memberDetails(member->userId, contact ? contact->displayName() : std::nullopt, profile);
  const QString name = QString::fromStdString(details.name);
  QStringList phones;
  for (const std::string& phone : details.phones) phones << QString::fromStdString(phone);
  const MemberCardActions actions = memberCardActions(role(), selfId_, *member);
  const bool self = member->userId == selfId_;
  QString roleLabel;
  if (member->role != "member")
    roleLabel = chat::localized(member->role == "owner" ? "owner" : "admin");
  return {{"userId", userId},
          {"role", QString::fromStdString(member->role)},
          {"isSelf", self},
          {"title", chat::localized(self ? "You" : "Member")},
          {"name", name},
          {"showsId", name != userId},
          {"initial", chat::avatarInitial(name)},
          {"roleLabel", roleLabel},
          {"organisation", QString::fromStdString(details.organisation)},
          {"phones", phones},
          {"contactId", contact ? QString::fromStdString(contact->id().toString()) : QString()},
          {"makeAdmin", actions.makeAdmin},
          {"removeAdmin", actions.removeAdmin},
          {"transfer", actions.transfer},
          {"remove", actions.remove}};
}

void GroupInfoModel::runMemberAction(const QString& userId, Operation op) {
  if (!listed(userId.toStdString())) return;
  QPointer<GroupInfoModel> self(this);
  runAction(std::move(op), [self] {
    if (self) self->refresh();
  });
}

void GroupInfoModel::setRoleOf(const QString& userId, const std::string& newRole,
                               std::function<void()> then) {
  if (!service_) return;
  GroupService* service = service_;
  const std::string room = roomId().toStdString();
  runAction([service, room, id = userId.toStdString(),
             newRole](auto done) { service->setRole(room, id, newRole, done); },
            std::move(then));
}

void GroupInfoModel::makeAdmin(const QString& userId) {
  if (!service_ || !listed(userId.toStdString())) return;
  QPointer<GroupInfoModel> self(this);
  setRoleOf(userId, "admin", [self] {
    if (self) self->refresh();
  });
}

void GroupInfoModel::removeAdmin(const QString& userId) {
  if (!service_ || !listed(userId.toStdString())) return;
  QPointer<GroupInfoModel> self(this);
  setRoleOf(userId, "member", [self] {
    if (self) self->refresh();
  });
}

void GroupInfoModel::removeMember(const QString& userId) {
  if (!service_) return;
  GroupService* service = service_;
  const std::string room = roomId().toStdString();
  runMemberAction(userId, [service, room, id = userId.toStdString()](auto done) {
    service->removeMember(room, id, done);
  });
}

QString GroupInfoModel::transferMessage(const QString& userId) const {
  const QString name = userId.isEmpty() ? QString() : members_.memberName(userId.toStdString());
  return name +
         chat::localized(
             " becomes the owner and you become an admin. Only the new owner can undo this.");
}

void GroupInfoModel::transferOwnership(const QString& userId) {
  if (userId.isEmpty()) return;
  QPointer<GroupInfoModel> self(this);
  setRoleOf(userId, "owner", [self] {
    if (self) self->refresh();
  });
}

void GroupInfoModel::leave() {
  if (!service_) return;
  beginTask();
  leaveGroup();
}

void GroupInfoModel::leaveGroup() {
  QPointer<GroupInfoModel> self(this);
  service_->leaveRoom(roomId().toStdString(), [self](std::optional<std::string> reason) {
    if (!self) return;
    if (!reason) {
      self->endTask(std::nullopt);
      emit self->dismissRequested();
    } else if (*reason == kTransferFirst) {
      self->endTask(std::nullopt);
      self->setPickSuccessor(true);
    } else {
      self->endTask(self->service_->failureText(*reason));
    }
  });
}

void GroupInfoModel::deleteGroup() {
  if (!service_) return;
  GroupService* service = service_;
  const std::string room = roomId().toStdString();
  QPointer<GroupInfoModel> self(this);
  runAction([service, room](auto done) { service->deleteRoom(room, done); },
            [self] {
              if (self) emit self->dismissRequested();
            });
}

void GroupInfoModel::chooseNewOwner(const QString& userId) {
  setPickSuccessor(false);
  QPointer<GroupInfoModel> self(this);
  setRoleOf(userId, "owner", [self] {
    if (self) self->leave();
  });
}

void GroupInfoModel::addMembers(const QStringList& userIds) {
  if (!service_ || userIds.isEmpty()) return;
  std::vector<std::string> ids;
  for (const QString& id : userIds) ids.push_back(id.toStdString());
  GroupService* service = service_;
  const std::string room = roomId().toStdString();
  QPointer<GroupInfoModel> self(this);
  runAction(
      [service, room, ids](auto done) {
        service->addMembers(
            room, ids, [done](std::optional<std::vector<std::string>> added, GroupFailure failure) {
              if (added) return done(std::nullopt);
              done(groups::failureText(failure.reason));
            });
      },
      [self] {
        if (self) self->refresh();
      });
}

void GroupInfoModel::reloadContacts() {
  if (appVM_) appVM_->setContacts(storage().allContacts());
}

void GroupInfoModel::messageMember(const QString& userId) {
  const store::ChatPtr direct = storage().ensureChat(userId.toStdString());
  if (!direct) return;
  if (appVM_) appVM_->reloadChats();
  const QString id = QString::fromStdString(direct->id().toString());
  app::AppNotifications* bus = notices_.bus();
  // Closing the screen may delete this model; nothing below touches it.
  emit dismissRequested();
  if (bus == nullptr) return;
  QTimer::singleShot(kShowChatDelayMs, bus, [bus, id] { emit bus->showChat(id); });
}

}  // namespace kandro::groups

namespace kandro::groups {

store::StorageService& GroupInfoModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the group info page");
}

}  // namespace kandro::groups
