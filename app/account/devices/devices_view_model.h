// `DevicesViewModel`: the state of the devices screen. It loads the
// account's sessions through the signed-in client, shows this device and
// the others (newest activity first), keeps the account's encryption device
// record to the listed sessions while this device's encryption is ready,
// and signs one or all other devices out after the user's proof.
//
// Every load and sign-out applies its own result when it ends; loads are not
// serialised, the last to end wins. The recovery phrase is taken as an
// argument of `sendSignOut` and kept nowhere.
//
// Thread safety: main thread only; the blocking SDK calls run on the
// model's worker pool and their results come back queued.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QThreadPool>

#include "app/account/chat_surface.h"
#include "app/account/devices/device_session.h"
#include "app/account/devices/sign_out_request.h"

namespace kandro::app {
class E2EEStatus;
class KandroClient;
}  // namespace kandro::app

namespace kandro::account {

// The other devices, in display order.
class DeviceSessionListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,  // "sessionId": the session's id
    DisplayNameRole,            // "displayName"
    IconNameRole,               // "iconName": the platform's symbol
    DetailRole,                 // "detail": the line under the name
  };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void reset(std::vector<DeviceSession> sessions);
  const std::vector<DeviceSession>& sessions() const { return sessions_; }

 private:
  std::vector<DeviceSession> sessions_;
};

class DevicesViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The signed-in session, whose client asks for the sessions.
  Q_PROPERTY(kandro::account::ChatSurface* chat READ chat WRITE setChat NOTIFY chatChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY stateChanged)
  Q_PROPERTY(QString currentName READ currentName NOTIFY stateChanged)
  Q_PROPERTY(QString currentIcon READ currentIcon NOTIFY stateChanged)
  Q_PROPERTY(QString currentDetail READ currentDetail NOTIFY stateChanged)
  Q_PROPERTY(QAbstractListModel* others READ othersModel CONSTANT)
  Q_PROPERTY(QString e2eeState READ e2eeState NOTIFY e2eeStateChanged)
  // A sign-out waits for the user's proof.
  Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

 public:
  struct Deps {
    // The signed-in client, or null; the default reads it from `chat`.
    std::function<std::shared_ptr<app::KandroClient>()> client;
    // This device's encryption state; the default reads the status given
    // (setE2EEStatus(), or its QML engine's; "" without one).
    std::function<QString()> e2eeState;
    // Keeps the listed sessions' devices; the default asks the client.
    std::function<void(app::KandroClient&, const QStringList&)> keepSessions;
  };

  explicit DevicesViewModel(QObject* parent = nullptr);
  DevicesViewModel(Deps deps, QObject* parent = nullptr);
  ~DevicesViewModel() override;
  // The encryption status it follows (none: as without encryption); it
  // must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  ChatSurface* chat() const { return chat_; }
  void setChat(ChatSurface* chat);
  bool loading() const { return loading_; }
  bool failed() const { return failed_; }
  bool busy() const { return busy_; }
  bool hasCurrent() const { return current_.has_value(); }
  QString currentName() const { return current_ ? current_->displayName() : QString(); }
  QString currentIcon() const { return current_ ? current_->iconName() : QString(); }
  QString currentDetail() const { return current_ ? sessionDetail(*current_) : QString(); }
  QAbstractListModel* othersModel() { return &others_; }
  const std::vector<DeviceSession>& sessions() const { return sessions_; }
  QString e2eeState() const;
  bool hasPending() const { return pending_.has_value(); }
  const std::optional<PendingSignOut>& pending() const { return pending_; }
  bool hasNotice() const { return notice_.has_value(); }
  QString notice() const { return notice_.value_or(QString()); }

  // Loads the session list; `loaded` is emitted when it was applied.
  Q_INVOKABLE void load();
  // The per-device dialog's buttons: sign out the other device `sessionId`.
  Q_INVOKABLE void beginSignOut(const QString& sessionId, bool wipe);
  // The all-devices dialog's buttons.
  Q_INVOKABLE void beginSignOutAll(bool wipe);
  // "Cancel", or the proof alert closing without a choice.
  Q_INVOKABLE void cancelSignOut();
  // The proof buttons: sends the pending sign-out with the typed phrase, or
  // asks for a confirmation link by e-mail.
  Q_INVOKABLE void sendSignOut(bool byEmail, const QString& codeword);
  Q_INVOKABLE void clearNotice();
  Q_INVOKABLE QString displayNameOf(const QString& sessionId) const;

 signals:
  void chatChanged();
  void stateChanged();
  void pendingChanged();
  void noticeChanged();
  void e2eeStateChanged();
  void loaded();
  void signOutFinished();

 private:
  app::E2EEStatus* status_ = nullptr;
  QMetaObject::Connection statusConnection_;
  std::shared_ptr<app::KandroClient> client() const;
  void applyLoad(const std::optional<QString>& reply);
  template <typename Work, typename Done>
  void offMain(Work work, Done done);

  Deps deps_;
  QPointer<ChatSurface> chat_;
  std::vector<DeviceSession> sessions_;
  std::optional<DeviceSession> current_;
  DeviceSessionListModel others_;
  bool loading_ = true;
  bool failed_ = false;
  bool busy_ = false;
  std::optional<PendingSignOut> pending_;
  std::optional<QString> notice_;
  QThreadPool worker_;
};

}  // namespace kandro::account
