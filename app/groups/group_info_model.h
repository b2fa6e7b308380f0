// `GroupInfoModel`: the state and actions of a group's or channel's
// information screen.
//
// The screen shows one stored chat, named by `chatId`; every value it shows is
// read from the store afresh, so a change the group service stores (a new
// role, a new title, "left") shows as soon as the app state reports it.
//
// The model is a thin owner of its parts: the header's and dialogs' texts
// (`texts`), what the user's role allows (`access`), the notification and
// add-by settings (`settings`), the invitation link (`invite`), the member
// list (`members`, pages of 100) and the actions on a member
// (`memberActions`), leaving and deleting (`leaving`) and the operation under
// way with its failure (`task`). Every operation runs through `task`; its
// follow-up is usually `refresh()`: the group's details, then the first
// member page. A successful leave or deletion asks the screen to close
// (`dismissRequested`).
//
// The app state's group service must be a `GroupService`; the chat view
// model gives the user's own id.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include "app/client/followed_notices.h"
#include "app/client/group_payloads.h"
#include "app/groups/group_info_access.h"
#include "app/groups/group_info_invite.h"
#include "app/groups/group_info_leaving.h"
#include "app/groups/group_info_settings.h"
#include "app/groups/group_info_task.h"
#include "app/groups/group_info_texts.h"
#include "app/groups/group_member_actions.h"
#include "app/groups/group_members_model.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::state {
class AppViewModel;
}
namespace kandro::chat {
class ChatViewModel;
}

namespace kandro::groups {

class GroupService;

class GroupInfoModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatChanged)
  Q_PROPERTY(QString roomId READ roomId NOTIFY chatChanged)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY chatChanged)
  // The parts.
  Q_PROPERTY(kandro::groups::GroupInfoTexts* texts READ texts CONSTANT)
  Q_PROPERTY(kandro::groups::GroupInfoAccess* access READ access CONSTANT)
  Q_PROPERTY(kandro::groups::GroupInfoSettings* settings READ settings CONSTANT)
  Q_PROPERTY(kandro::groups::GroupInfoInvite* invite READ invite CONSTANT)
  Q_PROPERTY(kandro::groups::GroupMembersModel* members READ members CONSTANT)
  Q_PROPERTY(kandro::groups::GroupMemberActions* memberActions READ memberActions CONSTANT)
  Q_PROPERTY(kandro::groups::GroupInfoLeaving* leaving READ leaving CONSTANT)
  Q_PROPERTY(kandro::groups::GroupInfoTask* task READ task CONSTANT)

 public:
  explicit GroupInfoModel(QObject* parent = nullptr);
  ~GroupInfoModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service);
  void setStorage(store::StorageService* storage);
  // The bus it shows a member's chat on; none set: the one its QML
  // engine was given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // QQmlParserStatus: a page the QML engine makes follows the store and the
  // bus that engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}
  void setSelfId(std::string selfId);

  QString chatId() const { return chatId_; }
  void setChatId(const QString& id);
  QString roomId() const;
  bool isChannel() const;

  GroupInfoTexts* texts() { return &texts_; }
  GroupInfoAccess* access() { return &access_; }
  GroupInfoSettings* settings() { return &settings_; }
  GroupInfoInvite* invite() { return &invite_; }
  GroupMembersModel* members() { return &members_; }
  GroupMemberActions* memberActions() { return &memberActions_; }
  GroupInfoLeaving* leaving() { return &leaving_; }
  GroupInfoTask* task() { return &task_; }

  // What the parts read: the service (null until set), the store, the
  // stored chat (null for an unknown id), the user's role in it, the user's
  // id and the bus (null when none is known).
  GroupService* service() const { return service_; }
  store::StorageService& storage() const;
  store::ChatPtr chat() const;
  std::optional<std::string> role() const;
  const std::string& selfId() const { return selfId_; }
  app::AppNotifications* bus() { return notices_.bus(); }

  // The details, then the first member page.
  Q_INVOKABLE void refresh();

 signals:
  void modelsChanged();
  void chatChanged();
  void membersChanged();
  // The screen should close.
  void dismissRequested();

 private:
  void listenToStore();

  QPointer<state::AppViewModel> appVM_;
  QPointer<chat::ChatViewModel> chatVM_;
  QMetaObject::Connection chatsConnection_, contactsConnection_;
  GroupService* service_ = nullptr;
  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  store::StoreSubscription storeChanges_;
  std::string selfId_;
  QString chatId_;
  app::FollowedNotices notices_;
  GroupInfoTask task_{*this};
  GroupInfoTexts texts_{*this};
  GroupInfoAccess access_{*this};
  GroupInfoSettings settings_{*this};
  GroupInfoInvite invite_{*this};
  GroupMembersModel members_;
  GroupMemberActions memberActions_{*this};
  GroupInfoLeaving leaving_{*this};
};

}  // namespace kandro::groups
