#include "sdk/client/dispatch/message_listeners.h"

#include <exception>
#include <utility>

namespace kandro::client {

void MessageListeners::add(Handler handler, std::vector<ParseOption> opts) {
  const ParseOptions o = collectParseOptions(opts);
  const bool plain = o.fields.empty() && !o.asString && !o.ignoreHeader;
  auto listener = [handler = std::move(handler), o, plain](const ParsedMessage& full) {
    if (plain) {
      handler(full);
    } else {
      handler(applyParseOptions(full, o));
    }
  };
  std::lock_guard lk(mu_);
  listeners_.push_back(std::move(listener));
}

bool MessageListeners::empty() const {
  std::lock_guard lk(mu_);
  return listeners_.empty();
}

void MessageListeners::deliver(const ParsedMessage& msg, const FaultHandler& onFault) const {
  std::vector<Handler> listeners;
  {
    std::lock_guard lk(mu_);
    listeners = listeners_;
  }
  for (auto& l : listeners) {
    try {
      l(msg);
    } catch (const std::exception& e) {
      onFault(e.what());
    } catch (...) {
      onFault("unknown fault");
    }
  }
}

}  // namespace kandro::client
