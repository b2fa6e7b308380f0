// `GroupInviteModel`: the invitation link sheet of a group or channel.
//
// It starts with the link the information screen fetched (`initialLink`,
// `initialKeyed`) and never fetches the current link itself. `copy()` puts
// the link on the clipboard as plain text and sets `copied` until a
// replacement succeeds. There is no share sheet on this desktop: `share()`
// opens a new mail holding the link (`mailtoUrl`), offered only while the
// link is a valid URL (`canShare`); where no mail program takes it,
// `shareFailed` says so until a later share goes through. `replace()` asks the group for a new
// link: the old one stays on screen until the new one arrives; a failure
// shows `failureText` of its reason in `errorText`.
//
// Thread safety: main thread only. Answers hold the model through a QPointer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The inputs' classes, for the meta-object code only.
Q_MOC_INCLUDE("app/state/app_view_model.h")

namespace kandro::state {
class AppViewModel;
}

namespace kandro::groups {

class GroupService;

class GroupInviteModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::state::AppViewModel* appViewModel READ appViewModel WRITE setAppViewModel
                 NOTIFY modelsChanged)
  Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY modelsChanged)
  Q_PROPERTY(QString initialLink READ link WRITE setInitialLink NOTIFY linkChanged)
  Q_PROPERTY(bool initialKeyed READ keyed WRITE setInitialKeyed NOTIFY linkChanged)
  Q_PROPERTY(QString link READ link NOTIFY linkChanged)
  Q_PROPERTY(QString footer READ footer NOTIFY linkChanged)
  Q_PROPERTY(bool canShare READ canShare NOTIFY linkChanged)
  Q_PROPERTY(QUrl mailtoUrl READ mailtoUrl NOTIFY linkChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY stateChanged)
  Q_PROPERTY(bool shareFailed READ shareFailed NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
  Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)

 public:
  explicit GroupInviteModel(QObject* parent = nullptr);
  ~GroupInviteModel() override;

  state::AppViewModel* appViewModel() const;
  void setAppViewModel(state::AppViewModel* vm);
  // --- C++ wiring (tests put their own) ---
  void setService(GroupService* service) { service_ = service; }

  QString roomId() const { return roomId_; }
  void setRoomId(const QString& room);
  void setInitialLink(const QString& link);
  void setInitialKeyed(bool keyed);
  QString link() const { return link_; }
  bool keyed() const { return keyed_; }
  QString footer() const;
  bool canShare() const;
  QUrl mailtoUrl() const;
  bool copied() const { return copied_; }
  bool shareFailed() const { return shareFailed_; }
  bool busy() const { return busy_; }
  QString errorText() const { return errorText_.value_or(QString()); }
  bool hasError() const { return errorText_.has_value(); }

  Q_INVOKABLE void copy();
  Q_INVOKABLE void share();
  Q_INVOKABLE void replace();

  // Opens the mail link; false when nothing on this desktop took it. The
  // desktop's own opener unless a test puts its own.
  std::function<bool(const QUrl&)> openUrl;

 signals:
  void modelsChanged();
  void linkChanged();
  void stateChanged();

 private:
  QPointer<state::AppViewModel> appVM_;
  GroupService* service_ = nullptr;
  QString roomId_;
  QString link_;
  bool keyed_ = false;
  bool copied_ = false;
  bool shareFailed_ = false;
  bool busy_ = false;
  std::optional<QString> errorText_;
};

}  // namespace kandro::groups
