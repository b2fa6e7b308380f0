// Pieces shared by the source files of KandroClient and its entry points; not
// for use outside app/client.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "app/client/callback_storage.h"
#include "app/client/kandro_client.h"

namespace kandro::app {

// The four storages of one client. The client keeps one of these until close
// takes it out; the storages' addresses are the SDK's context pointers.
struct KandroClient::ContextCells {
  std::shared_ptr<CallbackStorage> general;
  std::shared_ptr<CallCallbackStorage> call;
  std::shared_ptr<MediaCallbackStorage> media;
  std::shared_ptr<LogCallbackStorage> log;
};

template <typename S, typename H>
void KandroClient::install(std::shared_ptr<S> ContextCells::*cell, H S::*slot, H handler) {
  H dropped;  // released after both locks
  std::lock_guard<std::mutex> g(closeLock_);
  if (!cells_) {
    dropped = std::move(handler);
    return;
  }
  std::shared_ptr<S> storage = (*cells_).*cell;
  dropped = storeHandler(*storage, slot, std::move(handler));
}

template <typename S, typename H>
H KandroClient::read(std::shared_ptr<S> ContextCells::*cell, H S::*slot) const {
  std::lock_guard<std::mutex> g(closeLock_);
  if (!cells_) return nullptr;
  return loadHandler(*((*cells_).*cell), slot);
}

// Runs `job` on the main thread after the caller returned; jobs posted from
// any threads run in the order they were posted. Without an application
// object there is no main thread and the job is dropped. Thread-safe.
void postToMainThread(std::function<void()> job);

}  // namespace kandro::app
