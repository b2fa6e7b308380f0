// MessageListeners: the app's message listeners. Each gets the one parse of
// an incoming message, cut to the options it was added with.
//
// Thread safety: add, empty and deliver may be called from any thread; one
// mutex guards the list and is not held while a listener runs.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "sdk/client/core/message_payload.h"

namespace kandro::client {

class MessageListeners {
 public:
  using Handler = std::function<void(const ParsedMessage&)>;
  // Reports a listener's fault (exception); the other listeners still run.
  using FaultHandler = std::function<void(std::string_view what)>;

  void add(Handler handler, std::vector<ParseOption> opts);
  bool empty() const;
  // Runs every listener, one after another, on the calling task.
  void deliver(const ParsedMessage& msg, const FaultHandler& onFault) const;

 private:
  mutable std::mutex mu_;
  std::vector<Handler> listeners_;  // guarded by mu_
};

}  // namespace kandro::client
