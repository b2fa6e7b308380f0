// What TestService needs of each transport's listener.
#pragma once

#include <string>

namespace kandro::testing {

class Listener {
 public:
  virtual ~Listener() = default;
  // "127.0.0.1:<port>" that clients of this transport dial.
  virtual std::string addr() const = 0;
  // Drops every connection; called before the service stops.
  virtual void shutdown() = 0;
};

}  // namespace kandro::testing
