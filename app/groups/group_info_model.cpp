#include "app/groups/group_info_model.h"

#include <QQmlEngine>

#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/client/engine_services.h"
#include "app/groups/group_info_rules.h"
#include "app/groups/group_service.h"
#include "app/state/app_view_model.h"

namespace kandro::groups {

GroupInfoModel::GroupInfoModel(QObject* parent) : QObject(parent), storage_(nullptr) {
  // The parts read the chat and the member list afresh: they change with them.
  connect(this, &GroupInfoModel::chatChanged, &texts_, &GroupInfoTexts::changed);
  connect(this, &GroupInfoModel::chatChanged, &access_, &GroupInfoAccess::changed);
  connect(this, &GroupInfoModel::chatChanged, &settings_, &GroupInfoSettings::changed);
  connect(this, &GroupInfoModel::membersChanged, &memberActions_, &GroupMemberActions::changed);
  connect(this, &GroupInfoModel::chatChanged, this, [this] { members_.followCount(chat()); });
  members_.setContactName([this](const std::string& id) { return memberActions_.contactName(id); });
  connect(&members_, &GroupMembersModel::failed, &task_, &GroupInfoTask::fail);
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
  memberActions_.setProfiles(chatVM_ ? &chatVM_->profileStore() : nullptr);
  emit modelsChanged();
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
  return id ? storage().chats().chat(*id) : nullptr;
}

std::optional<std::string> GroupInfoModel::role() const {
  const store::ChatPtr c = chat();
  return c ? myRole(*c) : std::nullopt;
}

QString GroupInfoModel::roomId() const {
  const store::ChatPtr c = chat();
  return c ? QString::fromStdString(c->peerKandroId()) : QString();
}

bool GroupInfoModel::isChannel() const {
  const store::ChatPtr c = chat();
  return c && c->kind() == store::ChatKind::channel;
}

void GroupInfoModel::refresh() {
  if (!service_) return;
  const std::string room = roomId().toStdString();
  if (room.empty()) return;
  QPointer<GroupInfoModel> self(this);
  service_->sync().loadInfo({room}, [self] {
    if (!self) return;
    emit self->chatChanged();
    self->members_.setChat(self->chat());
    self->members_.loadMembers(true);
  });
}

store::StorageService& GroupInfoModel::storage() const {
  return app::givenOrProvided(storage_, qmlEngine(this), "the group info page");
}

}  // namespace kandro::groups
