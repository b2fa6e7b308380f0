#include "app/groups/new_group_model.h"

#include "app/chat/chat_view_model.h"
#include "app/client/app_notifications.h"
#include "app/groups/group_service.h"
#include "app/groups/group_text_limits.h"
#include "app/state/app_view_model.h"
#include "app/texts/localized.h"

namespace kandro::groups {
namespace {

void showNewChat(app::AppNotifications* notices, const store::ChatPtr& chat) {
  if (notices == nullptr) return;
  emit notices->showChat(QString::fromStdString(chat->id().toString()));
}

// Where a creation ends: the sheet when it is still open, else (it was
// cancelled meanwhile) only the new chat is shown.
void creationEnded(const QPointer<NewGroupModel>& self, app::AppNotifications* notices,
                   const store::ChatPtr& chat, const std::string& reason) {
  if (self) return self->finish(chat, reason, notices);
  if (chat) showNewChat(notices, chat);
}

}  // namespace

NewGroupModel::NewGroupModel(QObject* parent) : QObject(parent) {}

NewGroupModel::~NewGroupModel() = default;

state::AppViewModel* NewGroupModel::appViewModel() const { return appVM_.data(); }
chat::ChatViewModel* NewGroupModel::chatViewModel() const { return chatVM_.data(); }

void NewGroupModel::setAppViewModel(state::AppViewModel* app) {
  if (app == appVM_) return;
  appVM_ = app;
  service_ = app ? dynamic_cast<GroupService*>(app->groupHost()) : nullptr;
  emit modelsChanged();
  emit fieldsChanged();
}

void NewGroupModel::setChatViewModel(chat::ChatViewModel* vm) {
  if (vm == chatVM_) return;
  chatVM_ = vm;
  if (chatVM_) {
    connect(&chatVM_->session(), &chat::SessionView::selfIdChanged, this,
            &NewGroupModel::modelsChanged);
  }
  emit modelsChanged();
}

void NewGroupModel::setIsChannel(bool on) {
  if (on == channel_) return;
  channel_ = on;
  emit fieldsChanged();
}

void NewGroupModel::setName(const QString& text) {
  const QString cut = firstGraphemes(text, kGroupNameLimit);
  if (cut == name_ && cut == text) return;
  name_ = cut;
  emit fieldsChanged();
}

void NewGroupModel::setDesc(const QString& text) {
  const QString cut = firstGraphemes(text, kGroupDescLimit);
  if (cut == desc_ && cut == text) return;
  desc_ = cut;
  emit fieldsChanged();
}

void NewGroupModel::setMembers(const QStringList& ids) {
  if (ids == members_) return;
  members_ = ids;
  emit fieldsChanged();
}

void NewGroupModel::setIsPublic(bool on) {
  if (on == public_) return;
  public_ = on;
  emit fieldsChanged();
}

void NewGroupModel::setEncrypted(bool on) {
  if (on == encrypted_) return;
  encrypted_ = on;
  emit fieldsChanged();
}

bool NewGroupModel::encryptionAvailable() const {
  const bool available = !channel_ && service_ && service_->encryption().encryptedGroupsSupported();
  if (available && encrypted_) encryptionOffered_ = true;
  return available;
}

QString NewGroupModel::title() const {
  return chat::localized(channel_ ? "New Channel" : "New Group");
}

QString NewGroupModel::nameTitle() const {
  return chat::localized(channel_ ? "Channel name" : "Group name");
}

QString NewGroupModel::kindFooter() const {
  return chat::localized(channel_ ? "Only you and the admins you name publish in a channel; "
                                    "subscribers read and react."
                                  : "Every member of a group can write.");
}

QString NewGroupModel::publicFooter() const {
  return chat::localized(public_ ? "Anyone with the channel's link can join and read it."
                                 : "Only people with an invitation link can join.");
}

QString NewGroupModel::selfId() const { return chatVM_ ? chatVM_->session().selfId() : QString(); }

bool NewGroupModel::canCreate() const { return !busy_ && !trimmedText(name_).isEmpty(); }

void NewGroupModel::create() {
  if (!canCreate()) return;
  busy_ = true;
  errorText_.reset();
  emit stateChanged();
  const std::string desc = trimmedText(desc_).toStdString();
  const std::string name = trimmedText(name_).toStdString();
  std::vector<std::string> members;
  for (const QString& id : members_) members.push_back(id.toStdString());
  const bool wanted = !channel_ && encrypted_;
  const bool offered = encryptionOffered_;
  const bool encrypt = wanted && encryptionAvailable();
  encryptionOffered_ = false;
  if (!service_) return finish(nullptr, std::string(kGroupsUnavailable), nullptr);
  if (wanted && !encrypt && offered) {
    // The user chose an encrypted group: never make an open one instead
    // without asking.
    encrypted_ = false;
    emit fieldsChanged();
    busy_ = false;
    errorText_ = chat::localized(
        "Encrypted groups are not available on this connection right now. Create again to make "
        "an open group.");
    emit stateChanged();
    emit fieldsChanged();
    return;
  }
  if (encrypt) {
    QPointer<NewGroupModel> self(this);
    service_->encryption().createEncrypted(
        name, desc, members,
        [self, notices = &service_->notices()](store::ChatPtr chat, GroupFailure failure) {
          creationEnded(self, notices, chat, failure.reason);
        });
    return;
  }
  createPlain(name, desc, members);
}

void NewGroupModel::createPlain(const std::string& name, const std::string& desc,
                                const std::vector<std::string>& members) {
  app::GroupOpPayload request("create", std::nullopt);
  const std::string kind = channel_ ? "channel" : "group";
  request.type = kind;
  request.name = name;
  if (!desc.empty()) request.desc = desc;
  if (!members.empty()) request.members = members;
  const bool makePublic = channel_ && public_;
  QPointer<NewGroupModel> self(this);
  QPointer<GroupService> service(service_);
  app::AppNotifications* notices = &service_->notices();
  service_->channel().send(request, [self, service, notices, kind, name,
                                     makePublic](app::GroupOpPayload reply) {
    if (!service) {
      creationEnded(self, notices, nullptr, kDisconnected);
      return;
    }
    if (!reply.succeeded() || !reply.roomId) {
      creationEnded(self, notices, nullptr, reply.error.value_or(std::string()));
      return;
    }
    app::GroupInfoWire info;
    info.roomId = *reply.roomId;
    info.type = kind;
    info.role = "owner";
    info.name = name;
    auto keep = [self, service, notices, info] {
      if (!service) return creationEnded(self, notices, nullptr, kDisconnected);
      service->sync().storeJoinedGroup(info, [self, notices](store::ChatPtr chat) {
        creationEnded(self, notices, chat, std::string());
      });
    };
    if (!makePublic) return keep();
    const std::string room = info.roomId;
    service->management().applySettings(
        room, "public", [service, room, keep](std::optional<QString> failure) {
          if (failure && service) {
            service->logLine("the channel " + room + " stays closed: " + failure->toStdString());
          }
          keep();
        });
  });
}

void NewGroupModel::finish(const store::ChatPtr& chat, const std::string& reason,
                           app::AppNotifications* notices) {
  busy_ = false;
  if (!chat) {
    errorText_ = groups::failureText(reason);
    emit stateChanged();
    return;
  }
  emit stateChanged();
  const store::ChatPtr shown = chat;
  // Closing the sheet may delete this model; nothing below touches it.
  emit dismissRequested();
  showNewChat(notices, shown);
}

}  // namespace kandro::groups
