// `GroupMembersModel`: the member list of a group's or channel's information
// screen, loaded in pages of 100 through the group service.
//
// `loadMembers(reset)` loads nothing while the user has no role in the chat
// or while another page is loading (that request is dropped, not queued).
// A page replaces the list (`reset`) or is merged into it: a member already
// listed is replaced in place, a new one appended. A failure leaves the list
// as it was: a channel hides its members from a plain subscriber
// (`membersHidden`), any other failure shows `failureText` in `errorText`.
//
// `followCount(chat)` keeps a whole list true while the screen is open: when
// the chat's stored member count moved since the first page was asked for
// (someone joined, left or was added from another device), the first page
// is asked for again, after the page on its way if one is. A list with more
// pages to load is left alone: it never showed everyone.
//
// Rows: `userId`, `name` ("You" for the user, else the contact's display
// name, else the id), `showsId` (whether the name is not the id), `initial`
// (the name's first character) and `roleLabel` ("owner" for the owner,
// "admin" for any role but "member", "" for members).
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>

#include "app/client/group_payloads.h"
#include "app/store/storage_service.h"

namespace kandro::groups {

class GroupService;

class GroupMembersModel : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS
  Q_PROPERTY(bool loadingMembers READ loadingMembers NOTIFY stateChanged)
  Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
  Q_PROPERTY(bool membersHidden READ membersHidden NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

 public:
  enum Role { UserIdRole = Qt::UserRole + 1, NameRole, ShowsIdRole, InitialRole, RoleLabelRole };
  // The display name of the contact with a Kandro ID; none without one.
  using ContactName = std::function<std::optional<QString>(const std::string&)>;

  explicit GroupMembersModel(QObject* parent = nullptr);
  ~GroupMembersModel() override;

  void setService(GroupService* service) { service_ = service; }
  void setChat(store::ChatPtr chat) { chat_ = std::move(chat); }
  void setSelfId(std::string selfId) { selfId_ = std::move(selfId); }
  void setContactName(ContactName fn) { contactName_ = std::move(fn); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  bool loadingMembers() const { return loading_; }
  bool hasMore() const { return nextMark_.has_value(); }
  bool membersHidden() const { return hidden_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  const std::vector<app::GroupMemberWire>& members() const { return members_; }
  QString memberName(const std::string& userId) const;

  Q_INVOKABLE void loadMembers(bool reset);
  void followCount(store::ChatPtr chat);

 signals:
  void stateChanged();
  // A page failed with this text (also in `errorText`).
  void failed(const QString& text);

 private:
  void takePage(bool reset, std::vector<app::GroupMemberWire> page,
                std::optional<std::uint64_t> next);

  GroupService* service_ = nullptr;
  store::ChatPtr chat_;
  std::string selfId_;
  ContactName contactName_;
  std::vector<app::GroupMemberWire> members_;
  std::optional<std::uint64_t> nextMark_;
  bool loading_ = false;
  bool hidden_ = false;
  // The chat's member count when the first page was last asked for; unset
  // before that.
  std::optional<std::optional<std::int64_t>> listedCount_;
  bool reloadAfterPage_ = false;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
