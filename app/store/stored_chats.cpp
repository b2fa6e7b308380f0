// StoredChats: chats, contacts and call history.
#include "app/store/storage_service.h"
#include "internal/ids/group_id.h"

namespace kandro::store {
namespace {

template <typename T>
std::shared_ptr<T> firstOrNull(Result<std::vector<std::shared_ptr<T>>> rows) {
  if (!rows.ok() || rows->empty()) return nullptr;
  return rows->front();
}

}  // namespace

ChatPtr StoredChats::chat(const std::string& peerId) {
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::peerKandroId == peerId;
  d.sortBy = {chat_col::lastMessageAt.descending()};
  d.fetchLimit = 1;
  return firstOrNull(store_.context().fetch(d));
}

ChatPtr StoredChats::chat(const Uuid& id) {
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::id == id;
  d.fetchLimit = 1;
  return firstOrNull(store_.context().fetch(d));
}

std::vector<ChatPtr> StoredChats::allChats() {
  FetchDescriptor<Chat> d;
  d.sortBy = {chat_col::lastMessageAt.descending()};
  return store_.context().fetch(d).valueOr({});
}

std::string StoredChats::displayTitle(const Chat& chat) {
  if (chat.kind() == ChatKind::group || chat.kind() == ChatKind::channel) return chat.title();
  if (chat.contactId()) {
    if (ContactPtr c = contact(*chat.contactId())) {
      if (auto name = c->displayName()) return *name;
    }
  }
  return chat.peerKandroId();
}

ChatPtr StoredChats::ensureChat(const std::string& peerId) {
  if (ids::isGroupId(peerId)) return ensureRoomChat(peerId, std::nullopt);
  if (ChatPtr existing = chat(peerId)) {
    existing->setTitle(displayTitle(*existing));
    if (!existing->contactId()) {
      if (ContactPtr c = contact(peerId)) {
        existing->setContactId(c->id());
        store_.saveChanges();
      }
    }
    return existing;
  }
  ContactPtr c = contact(peerId);
  ChatPtr created =
      Chat::make(Uuid::random(), peerId, c ? std::optional<Uuid>(c->id()) : std::nullopt, peerId,
                 std::nullopt, now(), 0, false);
  std::optional<std::string> name = c ? c->displayName() : std::nullopt;
  created->setTitle(name ? *name : peerId);
  store_.context().insert(created);
  store_.saveChanges();
  return created;
}

ChatPtr StoredChats::ensureRoomChat(const std::string& roomId, std::optional<ChatKind> kind) {
  if (ChatPtr existing = chat(roomId)) {
    if (!kind || *kind == existing->kind()) return existing;
    existing->setKindRaw(std::string(rawValue(*kind)));
    return existing;
  }
  std::string title = store_.localized(kind == ChatKind::channel ? "Channel" : "Group");
  ChatPtr created =
      Chat::make(Uuid::random(), roomId, std::nullopt, title, std::nullopt, now(), 0, false);
  created->setKindRaw(std::string(rawValue(kind.value_or(ChatKind::group))));
  store_.context().insert(created);
  store_.saveChanges();
  return created;
}

ContactPtr StoredChats::contact(const std::string& kandroId) {
  FetchDescriptor<Contact> d;
  d.predicate = contact_col::kandroId == kandroId;
  return firstOrNull(store_.context().fetch(d));
}

ContactPtr StoredChats::contact(const Uuid& id) {
  FetchDescriptor<Contact> d;
  d.predicate = contact_col::id == id;
  return firstOrNull(store_.context().fetch(d));
}

std::vector<ContactPtr> StoredChats::allContacts() {
  FetchDescriptor<Contact> d;
  d.sortBy = {contact_col::givenName.localizedAscending(),
              contact_col::familyName.localizedAscending(),
              contact_col::kandroId.localizedAscending()};
  return store_.context().fetch(d).valueOr({});
}

Status StoredChats::deleteContact(const ContactPtr& contact) {
  ModelContext& ctx = store_.context();
  ctx.remove(contact);
  auto chats = ctx.fetch<Chat>();
  if (!chats.ok()) return chats.error();
  for (const ChatPtr& c : *chats) {
    if (c->contactId() != contact->id()) continue;
    c->setContactId(std::nullopt);
    c->setTitle(c->peerKandroId());
  }
  return store_.checkedSave();
}

void StoredChats::markAllCallsSeen() {
  FetchDescriptor<CallHistoryEntry> d;
  d.predicate = call_col::isSeen == false;
  auto rows = store_.context().fetch(d);
  if (!rows.ok() || rows->empty()) return;
  for (const auto& e : *rows) e->setIsSeen(true);
  store_.saveChanges();
}

}  // namespace kandro::store
