// `ContactsSync`: keeps the signed-in user's contact book in the local store
// and the service's copy of it in step, both ways. Local changes are marked
// pending and pushed with the SDK's contact requests; changes made on other
// devices arrive as contacts events and are merged by `updated_at`: the later
// change wins, a tie goes to the received record, and the service's answer
// to exactly the version that was sent is always taken. It also feeds the
// block list with the block state of every record and request answer.
//
// Thread safety: main thread only. The client is held weakly; answers come
// through the client's contacts-changes handler on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QString>

#include "app/people/contacts/contact_records.h"
#include "app/store/storage_service.h"

namespace kandro::app {
class KandroClient;
}  // namespace kandro::app

namespace kandro::contacts {

class BlockList;

struct ContactsSyncDeps {
  store::StorageService* storage = nullptr;
  BlockList* blockList = nullptr;
  // The settings that hold the cursor and the pending deletes; the app's
  // user settings when none.
  std::function<std::unique_ptr<QSettings>()> settings;
  // Now in milliseconds since 1970; the system clock when none.
  std::function<std::int64_t()> nowMs;
};

class ContactsSync : public QObject {
  Q_OBJECT

 public:
  // The app builds one at its start (app/entry) over its block list.
  explicit ContactsSync(ContactsSyncDeps deps, QObject* parent = nullptr);

  // Records per upsert request.
  static constexpr std::size_t kSlice = 200;
  // The fewest profile media items; also the value when the service names none.
  static constexpr int kDefaultProfileMediaLimit = 10;

  void start(const std::shared_ptr<app::KandroClient>& client, const QString& userId);
  void reset(const QString& userId);
  // After the editor stored `contact`; `previousKandroId` is its Kandro ID
  // before the edit (none for a new contact).
  void contactSaved(const store::ContactPtr& contact,
                    const std::optional<std::string>& previousKandroId);
  // After a contact row was deleted.
  void contactDeleted(const std::string& kandroId);
  void push();
  void handle(const QString& eventText);
  // Applies one received record; answers whether the store changed.
  bool merge(const ContactRecordWire& record, std::optional<std::int64_t> sentStamp);

  // What each upsert in flight carried: (Kandro ID, stamp sent) in the order
  // of the request's records.
  using SentRecords = std::vector<std::pair<std::string, std::int64_t>>;

  int profileMediaLimit() const { return profileMediaLimit_; }
  const QString& userId() const { return userId_; }
  std::size_t upsertsInFlight() const { return upserts_.size(); }
  const std::map<QString, SentRecords>& upserts() const { return upserts_; }
  std::size_t deletesInFlight() const { return deletes_.size(); }
  const std::optional<QString>& syncReq() const { return syncReq_; }

  PendingDeletes pendingDeletes() const;

 private:
  std::unique_ptr<QSettings> openSettings() const;
  std::int64_t now() const;
  void storePendingDeletes(const PendingDeletes& table) const;
  void pushUpserts(app::KandroClient& client);
  void pushDeletes(app::KandroClient& client);
  void onResult(const ContactsResponseWire& event);
  void save();
  void linkChats(const store::Contact& contact);

  ContactsSyncDeps deps_;
  std::weak_ptr<app::KandroClient> client_;
  QString userId_;
  std::map<QString, SentRecords> upserts_;
  std::map<QString, std::map<std::string, std::int64_t>> deletes_;
  std::optional<QString> syncReq_;
  int profileMediaLimit_ = kDefaultProfileMediaLimit;
};

}  // namespace kandro::contacts
