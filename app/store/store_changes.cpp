#include "app/store/store_changes.h"

#include <algorithm>

namespace kandro::store {

namespace {

// Adds what a later transaction wrote to what earlier ones did, by the rules
// of `noteMessage`: a row written new and later removed leaves nothing.
void addLater(StoreChange& into, const StoreChange& later) {
  for (const auto& [chatId, writes] : later.chats) {
    ChatWrites& to = into.chats[chatId];
    for (const Uuid& id : writes.inserted) {
      to.removed.erase(id);
      to.inserted.insert(id);
    }
    for (const Uuid& id : writes.updated) {
      if (!to.inserted.contains(id)) to.updated.insert(id);
    }
    for (const Uuid& id : writes.removed) {
      if (to.inserted.erase(id) == 0) to.removed.insert(id);
      to.updated.erase(id);
    }
    to.events = to.events || writes.events;
    to.attachments = to.attachments || writes.attachments;
    to.chat = to.chat || writes.chat;
  }
  into.shared = into.shared || later.shared;
  into.contacts = into.contacts || later.contacts;
}

}  // namespace

std::uint64_t StoreChanges::listen(Listener listener) {
  const std::uint64_t token = nextToken_++;
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void StoreChanges::stopListening(std::uint64_t token) {
  std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void StoreChanges::noteMessage(const Uuid& chatId, const Uuid& rowId, Write how) {
  ChatWrites& writes = pending_.chats[chatId];
  switch (how) {
    case Write::insert:
      writes.removed.erase(rowId);
      writes.inserted.insert(rowId);
      break;
    case Write::update:
      if (!writes.inserted.contains(rowId)) writes.updated.insert(rowId);
      break;
    case Write::remove:
      // Written and removed in one transaction: nothing is left to show.
      if (writes.inserted.erase(rowId) == 0) writes.removed.insert(rowId);
      writes.updated.erase(rowId);
      break;
  }
}

void StoreChanges::noteEvent(const std::string& peerId) { eventPeers_.insert(peerId); }

void StoreChanges::noteAttachment(const std::string& roomId) {
  attachmentRooms_.insert(roomId);
  pending_.shared = true;
}

void StoreChanges::noteChat(const Uuid& chatId) { pending_.chats[chatId].chat = true; }

void StoreChanges::noteContact() {
  pending_.shared = true;
  pending_.contacts = true;
}

void StoreChanges::endTransaction(const ChatOfPeer& chatOfPeer) {
  StoreChange change = std::move(pending_);
  pending_ = {};
  std::set<std::string> peers = std::move(eventPeers_);
  eventPeers_.clear();
  std::set<std::string> rooms = std::move(attachmentRooms_);
  attachmentRooms_.clear();
  for (const std::string& room : rooms) {
    if (std::optional<Uuid> chat = chatOfPeer ? chatOfPeer(room) : std::nullopt) {
      change.chats[*chat].attachments = true;
    }
  }
  for (const std::string& peer : peers) {
    if (std::optional<Uuid> chat = chatOfPeer ? chatOfPeer(peer) : std::nullopt) {
      change.chats[*chat].events = true;
    }
  }
  std::erase_if(change.chats, [](const auto& entry) { return entry.second.empty(); });
  if (change.empty()) return;
  if (telling_) {
    addLater(toldNext_, change);
    return;
  }
  telling_ = true;
  announce(change);
  while (!toldNext_.empty()) {
    StoreChange next = std::move(toldNext_);
    toldNext_ = {};
    std::erase_if(next.chats, [](const auto& entry) { return entry.second.empty(); });
    if (!next.empty()) announce(next);
  }
  telling_ = false;
}

void StoreChanges::announce(const StoreChange& change) {
  // A listener may stop listening (its own or another's) while told.
  std::vector<std::uint64_t> tokens;
  tokens.reserve(listeners_.size());
  for (const auto& entry : listeners_) tokens.push_back(entry.first);
  for (std::uint64_t token : tokens) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [token](const auto& entry) { return entry.first == token; });
    if (it == listeners_.end()) continue;
    Listener listener = it->second;
    listener(change);
  }
}

void StoreSubscription::listen(StoreChanges& changes, StoreChanges::Listener listener) {
  reset();
  changes_ = &changes;
  life_ = changes.life();
  token_ = changes.listen(std::move(listener));
}

void StoreSubscription::reset() {
  if (changes_ != nullptr && !life_.expired()) changes_->stopListening(token_);
  changes_ = nullptr;
  life_.reset();
}

}  // namespace kandro::store
