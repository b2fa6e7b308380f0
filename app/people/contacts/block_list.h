// `BlockList`: the users the signed-in user has blocked, the choice to hide
// activity, and whether the connected server offers a block list. A block or
// unblock shows at once and is taken back when the service answers the
// request with an error. The blocked set and the hide-activity choice are
// kept per user in the user settings.
//
// Thread safety: main thread only. The client is held weakly, so the list
// never keeps a closed client alive.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QObject>
#include <QSettings>
#include <QStringList>

namespace kandro::app {
class KandroClient;
}

namespace kandro::contacts {

class BlockList : public QObject {
  Q_OBJECT
  Q_PROPERTY(QStringList ids READ idList NOTIFY idsChanged)
  Q_PROPERTY(bool hideActivity READ hideActivity NOTIFY hideActivityChanged)
  Q_PROPERTY(bool available READ available NOTIFY availableChanged)

 public:
  // Opens the settings the list reads and writes; the app's user settings
  // when none is given.
  using SettingsOpener = std::function<std::unique_ptr<QSettings>()>;

  // The app builds one at its start (app/entry); a list never loaded is
  // empty and offers no block list.
  explicit BlockList(SettingsOpener settings = {}, QObject* parent = nullptr);

  const std::set<QString>& ids() const { return ids_; }
  QStringList idList() const;
  bool hideActivity() const { return hideActivity_; }
  bool available() const { return available_; }
  const QString& userId() const { return userId_; }
  std::shared_ptr<app::KandroClient> client() const { return client_.lock(); }

  struct Asked {
    QString peer;
    bool wasBlocked = false;
  };
  // Block and unblock requests waiting for their answer, by request id.
  const std::map<QString, Asked>& asked() const { return asked_; }

  Q_INVOKABLE bool isBlocked(const QString& peer) const { return ids_.count(peer) > 0; }

  // Binds the list to a client and a user and reads that user's stored state;
  // asks the service for the hide-activity choice when it has a block list.
  void load(const std::shared_ptr<app::KandroClient>& client, const QString& userId);
  // Asks the service to block or unblock `peer` and shows it at once. Does
  // nothing without a client or when the SDK refuses the request.
  Q_INVOKABLE void block(const QString& peer, bool blocked);
  // Puts `peer` into or out of the set and stores the set.
  void setBlocked(const QString& peer, bool blocked);
  // Settles the request `reqId`: a failed one brings back the state from
  // before it. Answers to other requests change nothing.
  void handleResult(const QString& reqId, bool failed);
  void setHideActivity(bool hide);
  // Forgets the stored state of `userId` and drops the client. Until the next
  // load nothing is written: late answers of the wiped account stay out of
  // the settings.
  void clear(const QString& userId);

 signals:
  void idsChanged();
  void hideActivityChanged();
  void availableChanged();

 private:
  std::unique_ptr<QSettings> openSettings() const;

  SettingsOpener settings_;
  std::set<QString> ids_;
  bool hideActivity_ = false;
  bool available_ = false;
  std::weak_ptr<app::KandroClient> client_;
  QString userId_;
  std::map<QString, Asked> asked_;
};

}  // namespace kandro::contacts
