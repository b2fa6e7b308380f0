// StorageService: set-up, chats, contacts and call history.
#include <cstdio>
#include <cstdlib>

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

void StorageService::configure(std::shared_ptr<ModelContext> context) {
  if (context_) {
    context_->removeWriteObserver(writeObserver_);
    context_->removeCommitObserver(commitObserver_);
  }
  context_ = std::move(context);
  // Whatever was logged named rows of another store.
  changes_.reset();
  if (context_) {
    writeObserver_ = context_->addWriteObserver(
        [this](const Model& model, ModelContext::Write how) { noteWrite(model, how); });
    commitObserver_ = context_->addCommitObserver([this] { endTransaction(); });
  }
}

StorageService::~StorageService() {
  if (context_) {
    context_->removeWriteObserver(writeObserver_);
    context_->removeCommitObserver(commitObserver_);
  }
}

ModelContext& StorageService::context() {
  if (!context_) {
    std::fputs(
        "StorageService.context accessed before configure() was called. Make sure "
        "ContentView.onAppear calls StorageService.shared.configure(context: modelContext)\n",
        stderr);
    std::abort();
  }
  return *context_;
}

std::string StorageService::localized(const std::string& key) const {
  return options_.localize ? options_.localize(key) : key;
}

ChatPtr StorageService::chat(const std::string& peerId) {
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::peerKandroId == peerId;
  d.sortBy = {chat_col::lastMessageAt.descending()};
  d.fetchLimit = 1;
  return firstOrNull(context().fetch(d));
}

ChatPtr StorageService::chat(const Uuid& id) {
  FetchDescriptor<Chat> d;
  d.predicate = chat_col::id == id;
  d.fetchLimit = 1;
  return firstOrNull(context().fetch(d));
}

std::vector<ChatPtr> StorageService::allChats() {
  FetchDescriptor<Chat> d;
  d.sortBy = {chat_col::lastMessageAt.descending()};
  return context().fetch(d).valueOr({});
}

std::string StorageService::displayTitle(const Chat& chat) {
  if (chat.kind() == ChatKind::group || chat.kind() == ChatKind::channel) return chat.title();
  if (chat.contactId()) {
    if (ContactPtr c = contact(*chat.contactId())) {
      if (auto name = c->displayName()) return *name;
    }
  }
  return chat.peerKandroId();
}

ChatPtr StorageService::ensureChat(const std::string& peerId) {
  if (ids::isGroupId(peerId)) return ensureRoomChat(peerId, std::nullopt);
  if (ChatPtr existing = chat(peerId)) {
    existing->setTitle(displayTitle(*existing));
    if (!existing->contactId()) {
      if (ContactPtr c = contact(peerId)) {
        existing->setContactId(c->id());
        saveChanges();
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
  context().insert(created);
  saveChanges();
  return created;
}

ChatPtr StorageService::ensureRoomChat(const std::string& roomId, std::optional<ChatKind> kind) {
  if (ChatPtr existing = chat(roomId)) {
    if (!kind || *kind == existing->kind()) return existing;
    existing->setKindRaw(std::string(rawValue(*kind)));
    return existing;
  }
  std::string title = localized(kind == ChatKind::channel ? "Channel" : "Group");
  ChatPtr created =
      Chat::make(Uuid::random(), roomId, std::nullopt, title, std::nullopt, now(), 0, false);
  created->setKindRaw(std::string(rawValue(kind.value_or(ChatKind::group))));
  context().insert(created);
  saveChanges();
  return created;
}

ContactPtr StorageService::contact(const std::string& kandroId) {
  FetchDescriptor<Contact> d;
  d.predicate = contact_col::kandroId == kandroId;
  return firstOrNull(context().fetch(d));
}

ContactPtr StorageService::contact(const Uuid& id) {
  FetchDescriptor<Contact> d;
  d.predicate = contact_col::id == id;
  return firstOrNull(context().fetch(d));
}

std::vector<ContactPtr> StorageService::allContacts() {
  FetchDescriptor<Contact> d;
  d.sortBy = {contact_col::givenName.localizedAscending(),
              contact_col::familyName.localizedAscending(),
              contact_col::kandroId.localizedAscending()};
  return context().fetch(d).valueOr({});
}

Status StorageService::deleteContact(const ContactPtr& contact) {
  ModelContext& ctx = context();
  ctx.remove(contact);
  auto chats = ctx.fetch<Chat>();
  if (!chats.ok()) return chats.error();
  for (const ChatPtr& c : *chats) {
    if (c->contactId() != contact->id()) continue;
    c->setContactId(std::nullopt);
    c->setTitle(c->peerKandroId());
  }
  return checkedSave();
}

void StorageService::markAllCallsSeen() {
  FetchDescriptor<CallHistoryEntry> d;
  d.predicate = call_col::isSeen == false;
  auto rows = context().fetch(d);
  if (!rows.ok() || rows->empty()) return;
  for (const auto& e : *rows) e->setIsSeen(true);
  saveChanges();
}

}  // namespace kandro::store
