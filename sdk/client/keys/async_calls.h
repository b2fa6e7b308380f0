// Runs callbacks decided in a step, after it: each through `async` (a
// task of its own), or at once when no runner is wired.
#pragma once

#include <functional>
#include <vector>

namespace kandro::client {

inline void runCalls(const std::function<void(std::function<void()>)>& async,
                     std::vector<std::function<void()>>& calls) {
  for (auto& call : calls) {
    if (async) {
      async(std::move(call));
    } else {
      call();
    }
  }
}

}  // namespace kandro::client
