#include "sdk/mobile/handles.h"

#include <cstring>
#include <new>

#include "sdk/mobile/handle_map.h"

namespace kandro::mobile {
namespace {

// One table for the process, never destroyed: adapters on SDK threads may
// still reach it while the process exits. Entries are shared so that a
// function that looked one up keeps it alive while Kandro_Close removes it.
HandleMap<Entry>& table() {
  static auto* t = new HandleMap<Entry>();
  return *t;
}

}  // namespace

void MessageSecurity::note(const std::string& id, const std::string& label) {
  if (id.empty()) return;
  std::lock_guard lk(mu_);
  if (labels_.empty()) labels_.reserve(kCapacity);
  auto it = labels_.find(id);
  if (it != labels_.end()) {
    it->second = label;
    return;
  }
  if (order_.size() >= kCapacity) {
    labels_.erase(order_.front());
    order_.pop_front();
  }
  labels_.emplace(id, label);
  order_.push_back(id);
}

std::optional<std::string> MessageSecurity::lookup(const std::string& id) const {
  std::lock_guard lk(mu_);
  auto it = labels_.find(id);
  if (it == labels_.end()) return std::nullopt;
  return it->second;
}

void ProgressCell::set(Fn fn) {
  std::lock_guard lk(mu_);
  fn_ = std::move(fn);
}

ProgressCell::Fn ProgressCell::get() const {
  std::lock_guard lk(mu_);
  return fn_;
}

EntryPtr get(unsigned long long h) { return table().find(h); }

ClientCallbacks snapshot(const Entry& e) {
  std::lock_guard lk(e.mu);
  return e.cb;
}

std::shared_ptr<client::Client> clientOf(const Entry& e) {
  std::lock_guard lk(e.mu);
  return e.c;
}

unsigned long long registerEntry(const EntryPtr& e,
                                 const std::function<void(unsigned long long)>& withLock) {
  return table().add(e, withLock);
}

EntryPtr removeEntry(unsigned long long h) { return table().take(h); }

void setCreationError(std::string text) { table().setError(std::move(text)); }

std::string creationError() { return table().error(); }

ClientRef lookupClient(unsigned long long h) {
  EntryPtr e = get(h);
  if (!e) return {};
  std::lock_guard lk(e->mu);
  if (!e->c) return {};
  return {e->c, e->logger};
}

void logUnknownHandle(std::string_view what, unsigned long long h) {
  logger::S()->error("mobile: " + std::string(what) + ": unknown handle",
                     {logger::uinteger("handle", h)});
}

CString::CString(std::string_view s) : p_(static_cast<char*>(std::malloc(s.size() + 1))) {
  if (!p_) throw std::bad_alloc();
  if (!s.empty()) std::memcpy(p_, s.data(), s.size());
  p_[s.size()] = '\0';
}

}  // namespace kandro::mobile
