#include "internal/logger/logger.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace kandro::logger {
namespace {

struct Global {
  std::shared_mutex mu;
  std::shared_ptr<Logger> installed;
  const std::shared_ptr<Logger> silent = std::make_shared<SilentLogger>();
};

// Never destroyed: components may log from static destructors at exit.
Global& global() {
  static Global* g = new Global();
  return *g;
}

}  // namespace

std::shared_ptr<Logger> S() {
  Global& g = global();
  std::shared_lock lock(g.mu);
  return g.installed ? g.installed : g.silent;
}

void SetGlobal(std::shared_ptr<Logger> logger) {
  Global& g = global();
  std::shared_ptr<Logger> old;
  {
    std::unique_lock lock(g.mu);
    old = std::exchange(g.installed, std::move(logger));
  }
  // The previous logger is released outside the lock; holders keep it alive.
}

}  // namespace kandro::logger
