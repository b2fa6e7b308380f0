// The three facts about the current network path that the auto-download
// rules need, and where they come from.
//
// On Linux the source is NetworkManager on the system bus: the path is
// satisfied while its `State` is connected (local, site or global), and
// expensive while its `Metered` is yes or guess-yes. Linux has no low-data
// mode, so the path is never constrained. Without NetworkManager there is no
// source at all.
//
// Thread safety: a source reports from the thread it lives on (the main
// thread for the NetworkManager source); the report function must be safe to
// call there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace kandro::media {

struct NetworkPath {
  bool satisfied = false;
  bool expensive = false;
  bool constrained = false;
};

class NetworkPathSource {
 public:
  using Report = std::function<void(const NetworkPath&)>;
  virtual ~NetworkPathSource() = default;
  // Starts reporting the current path, then every change. Called once.
  virtual void start(Report report) = 0;
};

// NetworkManager's `State` and `Metered` values as a path.
NetworkPath networkManagerPath(std::uint32_t state, std::uint32_t metered);

// A source over NetworkManager; null when the system bus or NetworkManager is
// not there.
std::unique_ptr<NetworkPathSource> makeNetworkManagerPathSource();

}  // namespace kandro::media
