// `NewPhraseModel`: the state of the new recovery phrase screen. The user
// gives the account password, reads and saves the 8 words the SDK makes,
// types them back, and the phrase is then set on the account through the
// shared encryption status; the outcome comes back as a key-backup event.
//
// Stages follow from the state: no phrase - the password; a phrase and not
// checking - the words; a phrase and checking - the check. "codeword_set"
// announces `finished` from any stage; "invalid_password" goes back to the
// password (which is kept) with `saved` and `checking` off.
//
// The password and the phrase are not published as properties: the screen
// writes the password in and reads the words with `words()`.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::account {

class NewPhraseModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool passwordEmpty READ passwordEmpty NOTIFY passwordChanged)
  Q_PROPERTY(bool hasPhrase READ hasPhrase NOTIFY phraseChanged)
  Q_PROPERTY(bool saved READ saved WRITE setSaved NOTIFY savedChanged)
  Q_PROPERTY(bool checking READ checking WRITE setChecking NOTIFY checkingChanged)
  // The last request to set the phrase was accepted by the SDK.
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

 public:
  explicit NewPhraseModel(QObject* parent = nullptr);
  // The encryption status it acts through (none: as without encryption); it
  // must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  Q_INVOKABLE void setPassword(const QString& v);
  bool passwordEmpty() const { return password_.isEmpty(); }
  bool hasPhrase() const { return !phrase_.isEmpty(); }
  bool saved() const { return saved_; }
  void setSaved(bool v);
  bool checking() const { return checking_; }
  void setChecking(bool v);
  bool sending() const { return sending_; }

  // Asks the SDK for a new phrase; without one the screen stays on the
  // password.
  Q_INVOKABLE void create();
  Q_INVOKABLE QStringList words() const;
  // Puts the phrase on the clipboard as a secret.
  Q_INVOKABLE void copyPhrase() const;
  // Whether `typed` is the phrase, ignoring case and white space.
  Q_INVOKABLE bool checkPhrase(const QString& typed) const;
  // Offers the account name, the password and the phrase as a CSV file for a
  // password manager; false when nothing was written.
  Q_INVOKABLE bool saveCredentialsFile(const QString& username) const;
  // The check passed: asks the SDK to set the phrase with the password.
  Q_INVOKABLE void submit();
  // What arrives as a backup event (the status feeds it).
  void applyBackupEvent(const QString& event);

  // The phrase a test starts from, instead of the SDK's.
  void setPhraseForTest(const QString& phrase);

 signals:
  void passwordChanged();
  void phraseChanged();
  void savedChanged();
  void checkingChanged();
  void sendingChanged();
  void finished();

 private:
  void setSending(bool v);
  void setPhrase(const QString& v);

  app::E2EEStatus* status_ = nullptr;
  QMetaObject::Connection backupConnection_;
  QString password_, phrase_;
  bool saved_ = false, checking_ = false, sending_ = false;
};

}  // namespace kandro::account
