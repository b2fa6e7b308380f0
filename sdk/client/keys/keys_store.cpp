#include "sdk/client/keys/keys_store.h"

namespace kandro::client {

Result<std::vector<uint8_t>> MemoryKeyStore::Load(const std::string& key) {
  std::lock_guard lk(mu_);
  if (!loadErr_.ok()) return loadErr_;
  if (auto e = keyLoadErr_.find(key); e != keyLoadErr_.end()) return e->second;
  auto it = items_.find(key);
  if (it == items_.end()) return std::vector<uint8_t>{};
  return it->second;
}

Status MemoryKeyStore::Save(const std::string& key, std::span<const uint8_t> bytes) {
  std::lock_guard lk(mu_);
  if (!saveErr_.ok()) return saveErr_;
  if (auto e = keySaveErr_.find(key); e != keySaveErr_.end()) return e->second;
  items_[key].assign(bytes.begin(), bytes.end());
  ++saves_;
  return okStatus();
}

void MemoryKeyStore::failLoads(Error err) {
  std::lock_guard lk(mu_);
  loadErr_ = std::move(err);
}

void MemoryKeyStore::failSaves(Error err) {
  std::lock_guard lk(mu_);
  saveErr_ = std::move(err);
}

void MemoryKeyStore::failLoadsOf(const std::string& key, Error err) {
  std::lock_guard lk(mu_);
  if (err.ok()) {
    keyLoadErr_.erase(key);
  } else {
    keyLoadErr_[key] = std::move(err);
  }
}

void MemoryKeyStore::failSavesOf(const std::string& key, Error err) {
  std::lock_guard lk(mu_);
  if (err.ok()) {
    keySaveErr_.erase(key);
  } else {
    keySaveErr_[key] = std::move(err);
  }
}

std::string MemoryKeyStore::text(const std::string& key) const {
  std::lock_guard lk(mu_);
  auto it = items_.find(key);
  return it == items_.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

void MemoryKeyStore::put(const std::string& key, std::string_view text) {
  std::lock_guard lk(mu_);
  items_[key].assign(text.begin(), text.end());
}

size_t MemoryKeyStore::saves() const {
  std::lock_guard lk(mu_);
  return saves_;
}

}  // namespace kandro::client
