// `ReportSheetModel`: the state of the report sheet. The user picks one
// reason, may add a comment (cut to its first 500 user-perceived
// characters), and sends; the sheet then offers to block the reported user,
// or to leave the conversation when the caller gave a leave action.
//
// States: choosing (no reason), ready, sending (`sending`), failed (`failed`,
// the alert; closing it sets it back and keeps reason and comment) and sent
// (`sent`, the closing dialog). One send is under way at most.
//
// Thread safety: main thread only. A sheet that goes away while its report
// is being sent never hears the answer.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>

#include "app/settings/report_links.h"

namespace kandro::settings {

inline constexpr int kReportCommentLimit = 500;

class ReportSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The subject: set by the caller before the sheet shows.
  Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY subjectChanged)
  Q_PROPERTY(QString user READ user WRITE setUser NOTIFY subjectChanged)
  Q_PROPERTY(QString room READ room WRITE setRoom NOTIFY subjectChanged)
  Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY subjectChanged)
  // The caller gave a leave action.
  Q_PROPERTY(bool canLeave READ canLeave WRITE setCanLeave NOTIFY subjectChanged)
  // The raw value of the chosen reason; "" while none.
  Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)
  Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
  Q_PROPERTY(bool failed READ failed WRITE setFailed NOTIFY stateChanged)
  Q_PROPERTY(bool sent READ sent NOTIFY stateChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY subjectChanged)
  // The user offered for blocking after a sent report; "" for none.
  Q_PROPERTY(QString blockableUser READ blockableUser NOTIFY stateChanged)
  // Every reason's raw value, in the order the sheet lists them.
  Q_PROPERTY(QStringList reasons READ reasons CONSTANT)

 public:
  explicit ReportSheetModel(QObject* parent = nullptr);

  QString target() const { return subject_.target; }
  void setTarget(const QString& v);
  QString user() const { return subject_.user; }
  void setUser(const QString& v);
  QString room() const { return subject_.room; }
  void setRoom(const QString& v);
  QString messageId() const { return subject_.messageId; }
  void setMessageId(const QString& v);
  bool canLeave() const { return canLeave_; }
  void setCanLeave(bool v);
  QString reason() const { return reason_; }
  // An unknown reason is ignored.
  void setReason(const QString& v);
  QString comment() const { return comment_; }
  void setComment(const QString& v);
  bool sending() const { return sending_; }
  bool failed() const { return failed_; }
  // Only lowering is honoured: the alert closed.
  void setFailed(bool v);
  bool sent() const { return sent_; }
  bool canSend() const { return !reason_.isEmpty() && !sending_; }
  QString notice() const;
  QString blockableUser() const;
  static QStringList reasons();

  // Sends the report with the chosen reason and the comment as it is now.
  Q_INVOKABLE void send();
  // "Block …" in the closing dialog.
  Q_INVOKABLE void blockUser();
  Q_INVOKABLE static QString reasonTitle(const QString& reason);

  // The footer's text for `count` messages going with the report.
  static QString noticeFor(int count);
  // `text` cut to its first `kReportCommentLimit` user-perceived characters.
  static QString cutComment(const QString& text);

 signals:
  void subjectChanged();
  void reasonChanged();
  void commentChanged();
  void stateChanged();

 private:
  ReportLinks& links() const;
  template <typename T>
  void setSubjectField(T& field, const T& v);

  ReportSubject subject_;
  bool canLeave_ = false;
  QString reason_;
  QString comment_;
  bool sending_ = false;
  bool failed_ = false;
  bool sent_ = false;
};

}  // namespace kandro::settings
