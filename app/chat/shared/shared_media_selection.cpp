#include "app/chat/shared/shared_media_selection.h"

namespace kandro::chat {

void SharedMediaSelection::cancel() {
  selecting_ = false;
  selected_.clear();
}

void SharedMediaSelection::toggle(const store::Uuid& id) {
  if (!selected_.erase(id)) selected_.insert(id);
}

void SharedMediaSelection::beginSelection(const store::Uuid& id) {
  if (selecting_) return;
  selecting_ = true;
  selected_ = {id};
}

void SharedMediaSelection::selectItem(const store::Uuid& id) {
  selecting_ = true;
  selected_.insert(id);
}

void SharedMediaSelection::confirmItem(const store::Uuid& id) {
  toDelete_ = std::set<store::Uuid>{id};
}

void SharedMediaSelection::confirmAll(const std::vector<store::Uuid>& listed) {
  toDelete_ = std::set<store::Uuid>(listed.begin(), listed.end());
}

void SharedMediaSelection::confirmSelected() {
  if (selected_.empty()) return;
  toDelete_ = selected_;
}

std::optional<std::set<store::Uuid>> SharedMediaSelection::takeDeletion() {
  if (!toDelete_) return std::nullopt;
  std::optional<std::set<store::Uuid>> ids = std::move(toDelete_);
  toDelete_.reset();
  cancel();
  return ids;
}

void SharedMediaSelection::keepOnly(const std::set<store::Uuid>& listed) {
  std::erase_if(selected_, [&](const store::Uuid& id) { return listed.count(id) == 0; });
}

std::vector<SharedMediaSelection::MenuEntry> SharedMediaSelection::headerMenu() const {
  if (!selecting_) return {MenuEntry::select, MenuEntry::deleteAll};
  if (selected_.empty()) return {MenuEntry::cancel};
  return {MenuEntry::deleteSelected, MenuEntry::cancel};
}

}  // namespace kandro::chat
