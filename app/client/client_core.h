// `ClientCore`: what the parts of one KandroClient share: the connection
// settings, the keychain, the SDK client handle, and the four handler storages
// with the close lock that guards them.
//
// The storages' addresses are the SDK's context pointers. The client keeps
// them until close takes them out; from then on handlers are neither installed
// nor read.
//
// Thread safety: every member may be called from any thread. closeLock guards
// didClose and cells; it is taken after a part's own tracking lock and before a
// storage's own lock, and released before the SDK is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "app/client/callback_storage.h"
#include "app/client/client_config.h"
#include "app/platform/keychain_store.h"

namespace kandro::app {

// The four storages of one client.
struct ClientCells {
  std::shared_ptr<CallbackStorage> general;
  std::shared_ptr<CallCallbackStorage> call;
  std::shared_ptr<MediaCallbackStorage> media;
  std::shared_ptr<LogCallbackStorage> log;
};

struct ClientCore {
  ClientCore(ClientConfig config, std::shared_ptr<KeychainStore> keychainStore)
      : cfg(std::move(config)), keychain(std::move(keychainStore)) {
    cells = std::make_unique<ClientCells>();
    cells->general = std::make_shared<CallbackStorage>();
    cells->call = std::make_shared<CallCallbackStorage>();
    cells->media = std::make_shared<MediaCallbackStorage>();
    cells->log = std::make_shared<LogCallbackStorage>();
    cells->general->log = cells->log;
  }

  // Installs, replaces or clears one handler; ignored once closing. The
  // handler it replaces is released after the locks.
  template <typename S, typename H>
  void install(std::shared_ptr<S> ClientCells::*cell, H S::*slot, H handler) {
    H dropped;
    std::lock_guard<std::mutex> g(closeLock);
    if (!cells) {
      dropped = std::move(handler);
      return;
    }
    std::shared_ptr<S> storage = (*cells).*cell;
    dropped = storeHandler(*storage, slot, std::move(handler));
  }

  // The installed handler; none once closing.
  template <typename S, typename H>
  H read(std::shared_ptr<S> ClientCells::*cell, H S::*slot) const {
    std::lock_guard<std::mutex> g(closeLock);
    if (!cells) return nullptr;
    return loadHandler(*((*cells).*cell), slot);
  }

  // The storage of a cell, read under the close lock; none once closing.
  template <typename S>
  std::shared_ptr<S> storage(std::shared_ptr<S> ClientCells::*cell) const {
    std::lock_guard<std::mutex> g(closeLock);
    return cells ? (*cells).*cell : std::shared_ptr<S>();
  }

  // Whether close() has started.
  bool closed() const {
    std::lock_guard<std::mutex> g(closeLock);
    return didClose;
  }

  const ClientConfig cfg;
  const std::shared_ptr<KeychainStore> keychain;
  // The SDK client handle; 0 before creation succeeded and after closing.
  std::atomic<uint64_t> handle{0};

  mutable std::mutex closeLock;
  bool didClose = false;               // guarded by closeLock
  std::unique_ptr<ClientCells> cells;  // guarded by closeLock; null once closing
};

}  // namespace kandro::app
