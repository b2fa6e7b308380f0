#include "internal/config/registry.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace kandro::config {
namespace {

struct Installed {
  std::shared_mutex mu;
  std::shared_ptr<const Registry> registry;
  // Lets the common case (no registry) answer without taking the lock.
  std::atomic<bool> present{false};
};

Installed& installed() {
  static Installed* i = new Installed();
  return *i;
}

}  // namespace

void Registry::set(std::string key, std::string value) {
  values_.insert_or_assign(std::move(key), Value(std::move(value)));
}

void Registry::set(std::string key, int64_t value) {
  values_.insert_or_assign(std::move(key), Value(value));
}

const Registry::Value* Registry::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void InstallRegistry(std::shared_ptr<const Registry> registry) {
  Installed& i = installed();
  std::shared_ptr<const Registry> old;
  {
    std::unique_lock lock(i.mu);
    old = std::exchange(i.registry, std::move(registry));
    i.present.store(i.registry != nullptr, std::memory_order_release);
  }
  // `old` is released outside the lock.
}

bool HasRegistry() { return installed().present.load(std::memory_order_acquire); }

std::shared_ptr<const Registry> CurrentRegistry() {
  Installed& i = installed();
  if (!i.present.load(std::memory_order_acquire)) return nullptr;
  std::shared_lock lock(i.mu);
  return i.registry;
}

ScopedRegistry::ScopedRegistry(Registry registry) : previous_(CurrentRegistry()) {
  InstallRegistry(std::make_shared<const Registry>(std::move(registry)));
}

ScopedRegistry::~ScopedRegistry() { InstallRegistry(std::move(previous_)); }

}  // namespace kandro::config
