// The settings registry: one process-wide, read-only key-value store with
// typed reads, absent unless installed. Every setting is read at its point of
// use with a default written there; without a registry every read answers that
// default.
//
// Thread safety: a `Registry` is filled on one thread and then installed as an
// immutable value; once installed it is only read. `InstallRegistry`,
// `HasRegistry` and every reader may be called from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kandro::config {

class Registry {
 public:
  using Value = std::variant<std::string, int64_t>;

  void set(std::string key, std::string value);
  void set(std::string key, const char* value) { set(std::move(key), std::string(value)); }
  void set(std::string key, int64_t value);
  void set(std::string key, int value) { set(std::move(key), static_cast<int64_t>(value)); }

  // The stored value, or nullptr when the key is unset.
  const Value* find(std::string_view key) const;

 private:
  std::map<std::string, Value, std::less<>> values_;
};

// Installs `registry` for the whole process; nullptr uninstalls. Readers that
// already hold the previous registry finish with it.
void InstallRegistry(std::shared_ptr<const Registry> registry);
bool HasRegistry();
// The installed registry, or nullptr.
std::shared_ptr<const Registry> CurrentRegistry();

// Installs a registry for the lifetime of the value and puts back the one that
// was installed before (for tests).
class ScopedRegistry {
 public:
  explicit ScopedRegistry(Registry registry);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

 private:
  std::shared_ptr<const Registry> previous_;
};

}  // namespace kandro::config
