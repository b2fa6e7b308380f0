// `SessionAlerts`: what the session has to tell the user beside the connect
// error: the request to open the connect page, the session-ended and TLS
// certificate alerts, and the one-line account notice (the network blocking
// the extended connection privacy, a sign-out from another device, a deleted
// account). A null or empty notice stands for "none".
//
// The session owns it and raises the alerts; the screens clear them, and
// the connection alerts' listener posts the app's account notices here.
//
// Threads: main thread only, as the session itself.
#pragma once

#include <QObject>
#include <QString>

namespace kandro::account {

class SessionAlerts : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool openConnectRequested READ openConnectRequested WRITE setOpenConnectRequested
                 NOTIFY openConnectRequestedChanged)
  Q_PROPERTY(bool sessionEndedAlert READ sessionEndedAlert WRITE setSessionEndedAlert NOTIFY
                 sessionEndedAlertChanged)
  Q_PROPERTY(bool echCertificateAlert READ echCertificateAlert WRITE setEchCertificateAlert NOTIFY
                 echCertificateAlertChanged)
  Q_PROPERTY(QString accountNotice READ accountNotice NOTIFY accountNoticeChanged)
  Q_PROPERTY(bool hasAccountNotice READ hasAccountNotice NOTIFY accountNoticeChanged)

 public:
  using QObject::QObject;

  bool openConnectRequested() const { return openConnectRequested_; }
  void setOpenConnectRequested(bool v);
  bool sessionEndedAlert() const { return sessionEndedAlert_; }
  void setSessionEndedAlert(bool v);
  bool echCertificateAlert() const { return echCertificateAlert_; }
  void setEchCertificateAlert(bool v);
  const QString& accountNotice() const { return accountNotice_; }
  bool hasAccountNotice() const { return !accountNotice_.isEmpty(); }
  void setAccountNotice(const QString& v);
  Q_INVOKABLE void clearAccountNotice() { setAccountNotice(QString()); }

  // The network of `userId`'s session blocks ECH: logged, and told the user
  // at most as often as the ECH settings allow.
  void noteEchBlocked(const QString& userId);

 signals:
  void openConnectRequestedChanged();
  void sessionEndedAlertChanged();
  void echCertificateAlertChanged();
  void accountNoticeChanged();

 private:
  bool openConnectRequested_ = false;
  bool sessionEndedAlert_ = false;
  bool echCertificateAlert_ = false;
  QString accountNotice_;
};

}  // namespace kandro::account
