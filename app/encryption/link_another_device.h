// `LinkAnotherDeviceModel`: the state of the screen on a working device that
// takes a new device's link code and hands this account's keys to it.
//
// A pasted text (trimmed) is one of: a confirmation link (handed on through
// confirmationLink(), and the screen closes); a link code ("kandro-link:"
// prefix, case-sensitive), for which the user is asked first whether to give
// the account's keys to the new device; or anything else, "not a code".
// After a yes, the SDK is asked to accept the code up to 25 times, 200 ms
// apart, on a thread of the model's own, until it accepts ("linked") or the
// attempts run out ("no answer"). While attempts run, or once a device was
// linked, further texts are ignored. Closing the screen (stop(), or the
// model going) stops the attempts: no attempt starts after it.
//
// Thread safety: main thread only; the attempts run on the model's worker,
// their answer comes back queued. The destructor interrupts the pause and
// waits for an SDK call under way.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include "app/client/followed_notices.h"
#include "app/encryption/link_accept_pause.h"

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::encryption {

class LinkAnotherDeviceModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  // The confirmation before the first attempt is shown.
  Q_PROPERTY(bool asking READ asking NOTIFY stateChanged)
  // Attempts are under way.
  Q_PROPERTY(bool accepting READ accepting NOTIFY stateChanged)
  // undefined: nothing to show; false: the last text was not a code; true:
  // a device was linked.
  Q_PROPERTY(QVariant result READ resultValue NOTIFY stateChanged)
  // The last attempts got no answer.
  Q_PROPERTY(bool noAnswer READ noAnswer NOTIFY stateChanged)

 public:
  static constexpr int kAttempts = 25;
  static constexpr std::chrono::milliseconds kPause{200};
  static constexpr const char* kLinkPrefix = "kandro-link:";

  // One attempt, on the worker: true when the SDK accepted the code.
  using Accept = std::function<bool(const QString& code)>;
  struct Deps {
    // Asked on the main thread when the attempts start; the default calls
    // through the client of the status given (setE2EEStatus(), or its QML
    // engine's; none: every attempt fails).
    std::function<Accept()> acceptor;
    // Made once per series of attempts; the default waits on the clock.
    std::function<std::shared_ptr<LinkAcceptPause>()> pause;
    // Where a pasted confirmation link is announced, as an opened one is; it
    // must outlive the model. None: the bus of the QML engine that made it.
    app::AppNotifications* notices = nullptr;
  };

  explicit LinkAnotherDeviceModel(QObject* parent = nullptr);
  LinkAnotherDeviceModel(Deps deps, QObject* parent = nullptr);
  ~LinkAnotherDeviceModel() override;
  // The encryption status it follows and acts through (none: as without
  // encryption); it must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status and the bus
  // that engine was given (app/client/engine_services.h), unless set.
  void classBegin() override;
  void componentComplete() override {}

  bool asking() const { return asking_.has_value(); }
  bool accepting() const { return pendingCode_.has_value(); }
  std::optional<bool> result() const { return result_; }
  QVariant resultValue() const { return result_ ? QVariant(*result_) : QVariant(); }
  bool noAnswer() const { return noAnswer_; }

  // The Link button: trims `pasted` (white space and line breaks at both
  // ends) and handles the rest.
  Q_INVOKABLE void link(const QString& pasted);
  Q_INVOKABLE void handle(const QString& code);
  // The user's answer to the confirmation.
  Q_INVOKABLE void giveKeys();
  Q_INVOKABLE void keepKeys();
  // The screen closes: no further attempt.
  Q_INVOKABLE void stop();

 signals:
  void stateChanged();
  // A pasted confirmation link, for the app's confirmation-link handler.
  void confirmationLink(const QString& link);
  // The screen should close.
  void dismissRequested();

 private:
  app::E2EEStatus* status_ = nullptr;
  void finish(bool linked);

  Deps deps_;
  app::FollowedNotices notices_;
  std::optional<QString> asking_;  // the code the confirmation is about
  std::optional<QString> pendingCode_;
  std::optional<bool> result_;
  bool noAnswer_ = false;
  bool stopped_ = false;
  std::shared_ptr<LinkAcceptPause> pause_;  // of the series under way
  // Declared last: waited for before the state its answer touches goes.
  QThreadPool worker_;
};

}  // namespace kandro::encryption
