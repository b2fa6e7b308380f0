// `GroupInfoModel`: the state and actions of a group's or channel's
// information screen.
//
// The screen shows one stored chat, named by `chatId`; every value it shows is
// read from the store afresh, so a change the group service stores (a new
// role, a new title, "left") shows as soon as the app state reports it. The
// member list is `members` (pages of 100).
//
// Every operation runs the same way: `busy` is set and `errorText` cleared
// first; when it ends `busy` is cleared and a failure shows in `errorText`,
// otherwise its follow-up runs (usually `refresh()`: the group's details,
// then the first member page). Nothing is retried. `leave()` is the one
// operation whose refusal "transfer ownership first" is no error: it sets
// `pickSuccessor`, and `chooseNewOwner()` hands ownership over and leaves
// again. A successful leave or deletion asks the screen to close
// (`dismissRequested`).
//
// The app state's group service must be a `GroupService`; the chat view
// model gives the user's own id.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/client/followed_notices.h"
#include "app/client/group_payloads.h"
#include "app/groups/group_link.h"
#include "app/groups/group_members_model.h"
#include "app/people/profiles/profile_store.h"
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
  Q_PROPERTY(kandro::groups::GroupMembersModel* members READ members CONSTANT)
  // Read from the stored chat.
  Q_PROPERTY(QString roomId READ roomId NOTIFY chatChanged)
  Q_PROPERTY(bool isChannel READ isChannel NOTIFY chatChanged)
  Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY chatChanged)
  Q_PROPERTY(QString groupTitle READ groupTitle NOTIFY chatChanged)
  Q_PROPERTY(QString initial READ initial NOTIFY chatChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY chatChanged)
  Q_PROPERTY(QString description READ description NOTIFY chatChanged)
  Q_PROPERTY(QString stateLine READ stateLine NOTIFY chatChanged)
  Q_PROPERTY(bool hasRole READ hasRole NOTIFY chatChanged)
  Q_PROPERTY(bool isOwner READ isOwner NOTIFY chatChanged)
  Q_PROPERTY(bool isAdmin READ isAdminRole NOTIFY chatChanged)
  Q_PROPERTY(bool canAddMembers READ mayAddMembers NOTIFY chatChanged)
  Q_PROPERTY(bool showsAddBy READ showsAddBy NOTIFY chatChanged)
  Q_PROPERTY(QString addBy READ addBy NOTIFY chatChanged)
  Q_PROPERTY(bool notificationsOn READ notificationsOn NOTIFY chatChanged)
  Q_PROPERTY(QString membersHeader READ membersHeader NOTIFY chatChanged)
  Q_PROPERTY(QString addLabel READ addLabel NOTIFY chatChanged)
  Q_PROPERTY(QString leaveLabel READ leaveLabel NOTIFY chatChanged)
  Q_PROPERTY(QString leaveMessage READ leaveMessage NOTIFY chatChanged)
  Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY chatChanged)
  Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY chatChanged)
  Q_PROPERTY(QString removeTitle READ removeTitle NOTIFY chatChanged)
  Q_PROPERTY(QStringList memberIds READ memberIds NOTIFY membersChanged)
  // The screen's own state.
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
  Q_PROPERTY(bool pickSuccessor READ pickSuccessor WRITE setPickSuccessor NOTIFY stateChanged)
  Q_PROPERTY(QString inviteLink READ inviteLink NOTIFY inviteLinkChanged)
  Q_PROPERTY(bool inviteLinkKeyed READ inviteLinkKeyed NOTIFY inviteLinkChanged)

 public:
  // The delay between closing the screen and opening a member's chat.
  static constexpr int kShowChatDelayMs = 400;

  explicit GroupInfoModel(QObject* parent = nullptr);
  ~GroupInfoModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  chat::ChatViewModel* chatViewModel() const;
  void setChatViewModel(chat::ChatViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service);
  void setStorage(store::StorageService* storage);
  // The bus it hears and shows a member's chat on; none set: the one its QML
  // engine was given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_.follow(notices); }
  // QQmlParserStatus: a page the QML engine makes follows the store and the
  // bus that engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}
  void setSelfId(std::string selfId);
  // Where members' profiles come from (the chat view model's store once one
  // is set); a change of a peer's profile redraws the card.
  void setProfiles(profile::ProfileStore* profiles);

  QString chatId() const { return chatId_; }
  void setChatId(const QString& id);
  GroupMembersModel* members() { return &members_; }

  QString roomId() const;
  bool isChannel() const;
  QString screenTitle() const;
  QString groupTitle() const;
  QString initial() const;
  QString subtitle() const;
  QString description() const;
  QString stateLine() const;
  bool hasRole() const;
  bool isOwner() const;
  bool isAdminRole() const;
  bool mayAddMembers() const;
  bool showsAddBy() const;
  QString addBy() const;
  bool notificationsOn() const;
  QString membersHeader() const;
  QString addLabel() const;
  QString leaveLabel() const;
  QString leaveMessage() const;
  QString deleteLabel() const;
  QString deleteMessage() const;
  QString removeTitle() const;
  QStringList memberIds() const;

  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }
  bool pickSuccessor() const { return pickSuccessor_; }
  void setPickSuccessor(bool on);
  QString inviteLink() const;
  bool inviteLinkKeyed() const;

  // The details, then the first member page.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void setNotifications(bool on);
  Q_INVOKABLE void chooseAddBy(const QString& value);
  // Fetches the current link; the link sheet opens once `inviteLink` is set.
  Q_INVOKABLE void fetchInviteLink();
  Q_INVOKABLE void closeInviteLink();
  // What a member's card shows: `userId`, `role`, `isSelf`, `title` ("You"
  // or "Member"), `name`, `showsId`, `initial`, `roleLabel`, `contactId` ("" without a contact)
  // and the actions it is given (`makeAdmin`, `removeAdmin`, `transfer`,
  // `remove`). Empty for an id that is not listed.
  Q_INVOKABLE QVariantMap memberCard(const QString& userId) const;
  Q_INVOKABLE void makeAdmin(const QString& userId);
  Q_INVOKABLE void removeAdmin(const QString& userId);
  Q_INVOKABLE void removeMember(const QString& userId);
  Q_INVOKABLE QString transferMessage(const QString& userId) const;
  Q_INVOKABLE void transferOwnership(const QString& userId);
  Q_INVOKABLE void leave();
  Q_INVOKABLE void deleteGroup();
  Q_INVOKABLE void chooseNewOwner(const QString& userId);
  Q_INVOKABLE void addMembers(const QStringList& userIds);
  // The app state's contacts read again (after the contact sheet closed).
  Q_INVOKABLE void reloadContacts();
  // Closes the screen and opens the direct chat with the member.
  Q_INVOKABLE void messageMember(const QString& userId);

 signals:
  void modelsChanged();
  void chatChanged();
  void membersChanged();
  void stateChanged();
  void inviteLinkChanged();
  // The screen should close.
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  void listenToStore();
  using Operation = std::function<void(std::function<void(std::optional<QString>)>)>;
  // Sets `busy`, clears the error, runs `op`; on success runs `then`.
  void runAction(Operation op, std::function<void()> then);
  void runMemberAction(const QString& userId, Operation op);
  void beginTask();
  void endTask(std::optional<QString> failure);
  void leaveGroup();
  void setRoleOf(const QString& userId, const std::string& role, std::function<void()> then);
  store::ChatPtr chat() const;
  std::optional<std::string> role() const;
  const app::GroupMemberWire* listed(const std::string& userId) const;
  store::ContactPtr contactOf(const std::string& userId) const;
  std::optional<QString> contactName(const std::string& userId) const;
  void wireMembers();

  QPointer<state::AppViewModel> appVM_;
  QPointer<chat::ChatViewModel> chatVM_;
  QMetaObject::Connection chatsConnection_, contactsConnection_, profilesConnection_;
  QPointer<profile::ProfileStore> profiles_;
  GroupService* service_ = nullptr;
  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  store::StoreSubscription storeChanges_;
  std::string selfId_;
  QString chatId_;
  GroupMembersModel members_;
  bool busy_ = false;
  std::optional<QString> errorText_;
  bool pickSuccessor_ = false;
  std::optional<GroupLink> inviteLink_;
  app::FollowedNotices notices_;
};

}  // namespace kandro::groups
