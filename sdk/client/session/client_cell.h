// The way back from the transport's hooks to their client. The hooks are made
// before the client exists and run on the transport's own tasks; they reach
// the client only through this cell, which counts them while they run.
// Letting go of the client retires the cell first and waits for the hooks
// still running, so the client is never destroyed on a transport task: its
// transport would wait there for that very task to end.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kandro::client {

class Client;

class ClientCell {
 public:
  // The client for the length of one hook's run; empty before the client is
  // published and once it is being let go.
  class Use {
   public:
    Use() = default;
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() {
      if (client_) cell_->release();
    }
    Client* operator->() const { return client_; }
    explicit operator bool() const { return client_ != nullptr; }

   private:
    friend class ClientCell;
    Use(ClientCell* cell, Client* client) : cell_(cell), client_(client) {}
    ClientCell* cell_ = nullptr;
    Client* client_ = nullptr;
  };

  Use use() {
    std::lock_guard lk(mu_);
    if (!client_) return {};
    users_.push_back(std::this_thread::get_id());
    return Use(this, client_);
  }

  void set(Client* client) {
    std::lock_guard lk(mu_);
    client_ = client;
  }

  // From now on no hook reaches the client; returns once the hooks running on
  // other threads have finished. A hook on this thread (the app let go of the
  // client from inside one) cannot be waited for.
  void retire() {
    std::unique_lock lk(mu_);
    client_ = nullptr;
    const auto self = std::this_thread::get_id();
    cv_.wait(lk, [&] {
      return std::all_of(users_.begin(), users_.end(), [&](const auto& id) { return id == self; });
    });
  }

 private:
  void release() {
    std::lock_guard lk(mu_);
    users_.erase(std::find(users_.begin(), users_.end(), std::this_thread::get_id()));
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  Client* client_ = nullptr;            // guarded by mu_
  std::vector<std::thread::id> users_;  // the threads of the running hooks; guarded by mu_
};

}  // namespace kandro::client
