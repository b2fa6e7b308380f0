// `JoinGroupModel`: the state and rules of the join-by-link sheet.
//
// `linkText` is the link field. Every change of it drops the shown card and
// the failure text and previews the link it names: a text that is no
// invitation link starts nothing; the link of a group the user belongs to (a
// stored chat with a role and no group state) opens that chat instead; any
// other link is peeked at through the group service. One request at a time:
// a preview that ends while the field names another link is dropped and the
// field's current link previewed then. A previewed card hands its avatar to
// the group avatar cache with the link's invite code, so its picture can be
// fetched before the user joins; `disappear()` removes it again unless the
// user became a member.
//
// `join()` joins the field's link; on success the sheet is asked to close
// (`dismissRequested`) and `showChat` is posted with the joined chat's id.
// Failures show `failureText` of the reason in `errorText`.
//
// The app state's group service must be a `GroupService`; tests put the
// service and store directly.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/client/group_payloads.h"
#include "app/groups/group_link.h"
#include "app/store/storage_service.h"

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")

namespace kandro::app {
class AppNotifications;
}

namespace kandro::state {
class AppViewModel;
}

namespace kandro::groups {

class GroupService;
class GroupAvatarStore;

class JoinGroupModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString initialLink READ initialLink WRITE setInitialLink NOTIFY initialLinkChanged)
  Q_PROPERTY(QString linkText READ linkText WRITE setLinkText NOTIFY linkTextChanged)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString footerText READ footerText NOTIFY stateChanged)
  Q_PROPERTY(bool hasCard READ hasCard NOTIFY stateChanged)
  Q_PROPERTY(QString cardRoom READ cardRoom NOTIFY stateChanged)
  Q_PROPERTY(QString cardName READ cardName NOTIFY stateChanged)
  Q_PROPERTY(QString cardInitial READ cardInitial NOTIFY stateChanged)
  Q_PROPERTY(QString kindLine READ kindLine NOTIFY stateChanged)
  Q_PROPERTY(QString cardDescription READ cardDescription NOTIFY stateChanged)
  Q_PROPERTY(QString joinLabel READ joinLabel NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

 public:
  explicit JoinGroupModel(QObject* parent = nullptr);
  ~JoinGroupModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service) { service_ = service; }
  void setStorage(store::StorageService* storage) { storage_ = storage; }
  // The bus the joined chat is shown on; unset, the one its QML engine was
  // given. It must outlive the model.
  void setNotices(app::AppNotifications* notices) { notices_ = notices; }

  QString initialLink() const { return initialLink_; }
  void setInitialLink(const QString& link);
  QString linkText() const { return linkText_; }
  void setLinkText(const QString& text);
  QString placeholder() const;
  QString footerText() const;
  bool hasCard() const { return card_.has_value(); }
  QString cardRoom() const;
  QString cardName() const;
  QString cardInitial() const;
  QString kindLine() const;
  QString cardDescription() const;
  QString joinLabel() const;
  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }
  const std::optional<app::GroupInfoWire>& card() const { return card_; }

  // The link of a channel found by search: its room alone.
  Q_INVOKABLE QString channelLink(const QString& room) const;
  // The sheet is shown: an opener's link fills an empty field, now or when
  // it comes later.
  Q_INVOKABLE void shown();
  // The field takes the clipboard's plain text ("" when it holds none).
  Q_INVOKABLE void paste();
  Q_INVOKABLE void join();
  // The sheet went away, however it was closed.
  Q_INVOKABLE void disappear();

 signals:
  void modelsChanged();
  void initialLinkChanged();
  void linkTextChanged();
  void stateChanged();
  // The sheet should close; `showChat` follows.
  void dismissRequested();

 private:
  store::StorageService& storage() const;
  app::AppNotifications& notices() const;
  void lookUp();
  void openChat(const store::ChatPtr& chat);
  bool isChannel() const;
  GroupAvatarStore* avatars() const;

  QPointer<state::AppViewModel> appVM_;
  GroupService* service_ = nullptr;
  // Set by its maker, else the store its QML engine was given.
  store::StorageService* storage_;
  app::AppNotifications* notices_ = nullptr;
  QString initialLink_;
  QString linkText_;
  std::optional<app::GroupInfoWire> card_;
  bool busy_ = false;
  bool wasShown_ = false;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
