#include "app/people/contacts/contacts_sync.h"

#include <chrono>
#include <set>

#include <QPointer>
#include <QTimer>

#include "app/client/kandro_client.h"
#include "app/people/contacts/block_list.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::contacts {

ContactsSync::ContactsSync(ContactsSyncDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {}

std::unique_ptr<QSettings> ContactsSync::openSettings() const {
  return deps_.settings ? deps_.settings() : app::openUserSettings();
}

std::int64_t ContactsSync::now() const {
  if (deps_.nowMs) return deps_.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

PendingDeletes ContactsSync::pendingDeletes() const {
  return readPendingDeletes(*openSettings(), userId_);
}

void ContactsSync::storePendingDeletes(const PendingDeletes& table) const {
  writePendingDeletes(*openSettings(), userId_, table);
}

void ContactsSync::start(const std::shared_ptr<app::KandroClient>& client, const QString& userId) {
  client_ = client;
  userId_ = userId;
  upserts_.clear();
  deletes_.clear();
  syncReq_.reset();
  if (!client) return;

  QPointer<ContactsSync> weak(this);
  client->handlers().setOnContactsChanges([weak](const QString& text) {
    // Each event is applied in a task of its own, one after the other.
    QTimer::singleShot(0, weak.data(), [weak, text] {
      if (weak) weak->handle(text);
    });
  });
  push();

  const QString cursor = app::stored::read(*openSettings(), app::stored::kContactsCursor, userId);
  syncReq_ = client->profiles().syncContacts(cursor);

  if (deps_.blockList) deps_.blockList->load(client, userId);
  const int limit = client->profiles().serverProfileMediaItems();
  profileMediaLimit_ = limit >= 1 ? limit : kDefaultProfileMediaLimit;
}

void ContactsSync::reset(const QString& userId) {
  {
    auto s = openSettings();
    s->remove(cursorKey(userId));
    s->remove(pendingDeletesKey(userId));
  }
  if (deps_.blockList) deps_.blockList->clear(userId);
  client_.reset();
  upserts_.clear();
  deletes_.clear();
  syncReq_.reset();
}

void ContactsSync::contactSaved(const store::ContactPtr& contact,
                                const std::optional<std::string>& previousKandroId) {
  if (!contact) return;
  const std::int64_t stamp = now();
  contact->setSyncUpdatedAt(stamp);
  contact->setSyncPending(true);
  PendingDeletes table = pendingDeletes();
  table.erase(contact->kandroId());
  if (previousKandroId && *previousKandroId != contact->kandroId()) {
    table[*previousKandroId] = stamp;
  }
  storePendingDeletes(table);
  (void)deps_.storage->checkedSave();
  push();
}

void ContactsSync::contactDeleted(const std::string& kandroId) {
  PendingDeletes table = pendingDeletes();
  table[kandroId] = now();
  storePendingDeletes(table);
  push();
}

void ContactsSync::push() {
  auto client = client_.lock();
  if (!client) return;
  pushUpserts(*client);
  pushDeletes(*client);
}

void ContactsSync::pushUpserts(app::KandroClient& client) {
  std::set<std::string> inFlight;
  for (const auto& [req, pairs] : upserts_) {
    for (const auto& pair : pairs) inFlight.insert(pair.first);
  }
  std::vector<store::ContactPtr> pending;
  for (const store::ContactPtr& c : deps_.storage->chats().allContacts()) {
    if (c->syncPending() == false) continue;
    if (inFlight.count(c->kandroId())) continue;
    pending.push_back(c);
  }
  for (std::size_t from = 0; from < pending.size(); from += kSlice) {
    const std::size_t to = std::min(pending.size(), from + kSlice);
    std::vector<ContactRecordWire> records;
    SentRecords sent;
    for (std::size_t i = from; i < to; ++i) {
      records.push_back(recordOf(*pending[i]));
      sent.emplace_back(records.back().kandroId, records.back().updatedAt);
    }
    const std::optional<std::string> body = encodeRecords(records);
    if (!body) continue;
    const std::optional<QString> req =
        client.profiles().upsertContacts(QString::fromStdString(*body));
    if (req) upserts_[*req] = std::move(sent);
  }
}

void ContactsSync::pushDeletes(app::KandroClient& client) {
  std::set<std::string> inFlight;
  for (const auto& [req, ids] : deletes_) {
    for (const auto& entry : ids) inFlight.insert(entry.first);
  }
  // Deletions of one millisecond travel together, at most one slice of IDs
  // per request: the SDK refuses larger requests.
  std::map<std::int64_t, std::vector<std::string>> byStamp;
  for (const auto& [id, stamp] : pendingDeletes()) {
    if (!inFlight.count(id)) byStamp[stamp].push_back(id);
  }
  for (const auto& [stamp, ids] : byStamp) {
    for (std::size_t from = 0; from < ids.size(); from += kSlice) {
      const std::vector<std::string> group(
          ids.begin() + static_cast<std::ptrdiff_t>(from),
          ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kSlice)));
      const std::optional<std::string> body = encodeIds(group);
      if (!body) continue;
      const std::optional<QString> req =
          client.profiles().deleteContacts(QString::fromStdString(*body), stamp);
      if (!req) continue;
      auto& entry = deletes_[*req];
      for (const std::string& id : group) entry[id] = stamp;
    }
  }
}

void ContactsSync::handle(const QString& eventText) {
  const QByteArray utf8 = eventText.toUtf8();
  const std::optional<ContactsResponseWire> event = decodeContactsEvent(
      std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (!event) return;
  if (deps_.blockList) {
    for (const ContactRecordWire& r : event->contacts) {
      deps_.blockList->setBlocked(QString::fromStdString(r.kandroId), r.blocked.value_or(false));
    }
    if (!event->reqId.empty()) {
      deps_.blockList->handleResult(QString::fromStdString(event->reqId), event->op == "error");
    }
  }
  const QString reqId = QString::fromStdString(event->reqId);
  if (event->op == "privacy") {
    if (event->privacy && deps_.blockList) {
      deps_.blockList->setHideActivity(event->privacy->hideActivity);
    }
  } else if (event->op == "result") {
    onResult(*event);
  } else if (event->op == "changes") {
    for (const ContactRecordWire& r : event->contacts) (void)merge(r, std::nullopt);
    save();
    if (!reqId.isEmpty() && syncReq_ == reqId && !event->more) {
      syncReq_.reset();
      if (event->cursor) {
        openSettings()->setValue(cursorKey(userId_),
                                 QString::fromStdString(cursorText(*event->cursor)));
      }
    }
  } else if (event->op == "error") {
    upserts_.erase(reqId);
    deletes_.erase(reqId);
    if (syncReq_ == reqId) syncReq_.reset();
  }
}

void ContactsSync::onResult(const ContactsResponseWire& event) {
  const QString reqId = QString::fromStdString(event.reqId);
  if (auto it = upserts_.find(reqId); it != upserts_.end()) {
    const auto sent = std::move(it->second);
    upserts_.erase(it);
    std::map<std::string, std::int64_t> sentStamps;
    for (const auto& [id, stamp] : sent) sentStamps.emplace(id, stamp);
    for (const ContactRecordWire& r : event.contacts) {
      auto s = sentStamps.find(r.kandroId);
      (void)merge(r, s == sentStamps.end() ? std::nullopt : std::optional(s->second));
    }
    for (const ContactRejectionWire& rejection : event.rejected) {
      if (rejection.index < 0 || rejection.index >= static_cast<std::int64_t>(sent.size()))
        continue;
      const auto& [id, stamp] = sent[static_cast<std::size_t>(rejection.index)];
      store::ContactPtr c = deps_.storage->chats().contact(id);
      if (c && syncStamp(*c) == stamp) c->setSyncPending(false);
    }
    save();
    push();
    return;
  }
  if (auto it = deletes_.find(reqId); it != deletes_.end()) {
    const auto sent = std::move(it->second);
    deletes_.erase(it);
    PendingDeletes table = pendingDeletes();
    for (const auto& [id, stamp] : sent) {
      auto t = table.find(id);
      if (t != table.end() && t->second <= stamp) table.erase(t);
    }
    storePendingDeletes(table);
  }
}

void ContactsSync::save() { (void)deps_.storage->checkedSave(); }

bool ContactsSync::merge(const ContactRecordWire& record, std::optional<std::int64_t> sentStamp) {
  store::StorageService& storage = *deps_.storage;
  store::ContactPtr local = storage.chats().contact(record.kandroId);
  const std::int64_t localStamp = local ? syncStamp(*local) : 0;

  PendingDeletes table = pendingDeletes();
  auto pending = table.find(record.kandroId);
  if (pending != table.end() && pending->second > record.updatedAt) return false;

  enum class Action { nothing, remove, upsert } action = Action::nothing;
  if (record.deleted.value_or(false)) {
    if (local && record.updatedAt >= localStamp) action = Action::remove;
  } else if (!local) {
    action = Action::upsert;
  } else if (sentStamp && *sentStamp == localStamp) {
    action = Action::upsert;
  } else if (record.updatedAt >= localStamp) {
    action = Action::upsert;
  }

  if (pending != table.end()) {
    table.erase(pending);
    storePendingDeletes(table);
  }

  switch (action) {
    case Action::nothing:
      return false;
    case Action::remove:
      (void)storage.chats().deleteContact(local);
      return true;
    case Action::upsert:
      break;
  }
  if (!local) {
    local = store::Contact::make(store::Uuid::random(), record.kandroId, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                 std::nullopt, std::nullopt, store::now());
    storage.context().insert(local);
  }
  local->setGivenName(record.givenName);
  local->setFamilyName(record.familyName);
  local->setMiddleName(record.middleName);
  local->setOrganizationName(record.organization);
  local->setJobTitle(record.jobTitle);
  local->setNotes(record.notes);
  local->setPhoneNumbers(record.phones.value_or(std::vector<std::string>{}));
  local->setEmailAddresses(record.emails.value_or(std::vector<std::string>{}));
  local->setSyncUpdatedAt(record.updatedAt);
  local->setSyncPending(false);
  linkChats(*local);
  (void)storage.checkedSave();
  return true;
}

void ContactsSync::linkChats(const store::Contact& contact) {
  for (const store::ChatPtr& chat : deps_.storage->chats().allChats()) {
    if (chat->peerKandroId() != contact.kandroId()) continue;
    chat->setContactId(contact.id());
    chat->setTitle(contact.displayName().value_or(contact.kandroId()));
  }
}

}  // namespace kandro::contacts
