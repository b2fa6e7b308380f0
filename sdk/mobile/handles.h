// The handle table of the C interface: one process-wide map from client
// handle to entry under one mutex (the handle-table lock), which also guards
// the handle counter and the creation last-error text. The fields inside an
// entry (client, callback record, early-log buffer, connect last-error text,
// logger) sit under that entry's own lock, so an event of one client (a
// media frame, say) reads the one callback pair it needs without taking the
// process-wide lock or copying the whole record. Neither lock is ever held
// while a C callback or a client operation runs.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/mobile/callbacks.h"

namespace kandro::client {
struct FileTransferProgressEvent;
}

namespace kandro::mobile {

// The security labels of received messages by message id, at most 512 ids;
// the oldest noted id goes first. Thread safety: own lock; any thread.
class MessageSecurity {
 public:
  static constexpr size_t kCapacity = 512;
  void note(const std::string& id, const std::string& label);
  std::optional<std::string> lookup(const std::string& id) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::string> labels_;
  std::deque<std::string> order_;
};

}  // namespace kandro::mobile
#include "sdk/mobile/log_forward.h"
namespace kandro::mobile {

// The transfer-progress cell handed to the client at creation; the progress
// adapter goes in at connect. Thread safety: own lock; any thread.
class ProgressCell {
 public:
  using Fn = std::function<void(const client::FileTransferProgressEvent&)>;
  void set(Fn fn);
  Fn get() const;

 private:
  mutable std::mutex mu_;
  Fn fn_;
};

// One handle's state. Fields marked "mu" are read and written only under
// the entry's own lock.
struct Entry {
  mutable std::mutex mu;
  std::shared_ptr<client::Client> c;  // mu; null while creation runs
  ClientCallbacks cb;                 // mu
  std::shared_ptr<ProgressCell> progressCallback = std::make_shared<ProgressCell>();
  // Where the entry's log lines go: the log function and the early-log
  // buffer. Shared with the entry's log core, which the client and the
  // process-wide logger keep after the handle is closed.
  std::shared_ptr<LogSink> log = std::make_shared<LogSink>();
  std::string lastConnectErr;              // mu
  std::shared_ptr<logger::Logger> logger;  // mu
  MessageSecurity security;
};

using EntryPtr = std::shared_ptr<Entry>;

// The entry of `h`, or null for 0, a never-issued or a removed handle.
EntryPtr get(unsigned long long h);
// A copy of the entry's callback record taken under its lock.
ClientCallbacks snapshot(const Entry& e);
// One function and its context, both from the same registration.
template <typename Fn>
struct CallbackPair {
  Fn fn = nullptr;
  void* ctx = nullptr;
};
template <typename Fn>
CallbackPair<Fn> pairOf(const Entry& e, Fn ClientCallbacks::*fn, void* ClientCallbacks::*ctx) {
  std::lock_guard lk(e.mu);
  return {e.cb.*fn, e.cb.*ctx};
}
template <typename Fn>
void setPair(Entry& e, Fn ClientCallbacks::*fn, void* ClientCallbacks::*ctx, Fn value,
             void* context) {
  std::lock_guard lk(e.mu);
  e.cb.*fn = value;
  e.cb.*ctx = context;
}
// The entry's client (null while creation runs).
std::shared_ptr<client::Client> clientOf(const Entry& e);

// Creation: issues the next handle and stores `e` under it; `withLock` runs
// under the lock right after (to build and install the log core).
unsigned long long registerEntry(const EntryPtr& e,
                                 const std::function<void(unsigned long long)>& withLock);
// Removes `h` and returns its entry (null when absent).
EntryPtr removeEntry(unsigned long long h);
void setCreationError(std::string text);
std::string creationError();

// The client and logger of a created handle; both null for an unknown
// handle or one whose client is still being created.
struct ClientRef {
  std::shared_ptr<client::Client> c;
  std::shared_ptr<logger::Logger> log;
};
ClientRef lookupClient(unsigned long long h);

// "mobile: <what>: unknown handle" with the handle, through the process-wide
// logger (no entry's log core can take it).
void logUnknownHandle(std::string_view what, unsigned long long h);

// A C string allocated with malloc, freed by the destructor unless released;
// the form of every string that crosses the interface.
class CString {
 public:
  explicit CString(std::string_view s);
  ~CString() { std::free(p_); }
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;
  char* get() const { return p_; }
  // Hands ownership to the caller (a result of an exported function).
  char* release() {
    char* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  char* p_;
};

// A new malloc'ed copy of `s` for a caller who frees it with Kandro_FreeString.
inline char* newCString(std::string_view s) { return CString(s).release(); }
// A borrowed C string argument as text; NULL reads as empty.
inline std::string arg(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace kandro::mobile
